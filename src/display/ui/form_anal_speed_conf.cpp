/*
 * Builds the modal speed dialog for one mark: five labelled edits in a grid, plus a voltage label
 * under the threshold that is recomputed from the threshold text and the card's zero and
 * full-scale codes. The edits start from speedDialogFields, and edit() runs the dialog and then
 * passes fields() to applySpeedDialog.
 */
#include "display/ui/form_anal_speed_conf.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/ui/widgets.h"

namespace movanta::display {

using configui::namedEdit;
using configui::qs;
using configui::text;

TFormAnalSpeedConf::TFormAnalSpeedConf(configui::WindowContext& ctx, const MarkState& marks,
                                       int mark, double zeroCode, double fullScaleCode,
                                       QWidget* parent)
    : TFormDialog(ctx, "AnalSpeedConf", parent), m_zero(zeroCode), m_full(fullScaleCode) {
    setWindowTitle(qs(kSpeedDialogCaption));
    m_numS = namedEdit(this, "EditNumS");
    m_numP = namedEdit(this, "EditNumP");
    m_threshold = namedEdit(this, "EditThresholdV");
    m_scale = namedEdit(this, "EditScale");
    m_units = namedEdit(this, "EditUnits");
    m_volt = new QLabel(this);
    m_volt->setObjectName("LabelVolt");

    auto* grid = new QGridLayout;
    const std::pair<QLineEdit*, const char*> rows[] = {
        {m_numS, kSpeedNumSLabel},       {m_numP, kSpeedNumPLabel},
        {m_threshold, kSpeedThresholdLabel}, {m_scale, kSpeedScaleLabel},
        {m_units, kSpeedUnitsLabel},
    };
    int row = 0;
    for (const auto& [edit, caption] : rows) {
        grid->addWidget(labelFor(edit, qs(caption)), row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
        // The voltage label takes its own row under the threshold, so later rows move down by one:
        // threshold at row 2, label at row 3, scale at row 4, units at row 5.
        if (edit == m_threshold) grid->addWidget(m_volt, row++, 1);
    }
    grid->setColumnStretch(1, 1);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName("ButtonOK");
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    const SpeedDialogFields f = speedDialogFields(marks, mark);
    m_numS->setText(qs(f.numS));
    m_numP->setText(qs(f.numP));
    m_threshold->setText(qs(f.threshold));
    m_scale->setText(qs(f.scale));
    m_units->setText(qs(f.units));
    // Called by hand because the textChanged connection is made only below, so the setText calls
    // above fired nothing and the label would otherwise start empty.
    EditThresholdVChange();

    connect(m_threshold, &QLineEdit::textChanged, this, &TFormAnalSpeedConf::EditThresholdVChange);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The dialog is never narrower than 420 pixels, even when the size hint is smaller.
    resize(sizeHint().expandedTo(QSize(420, 0)));
}

SpeedDialogFields TFormAnalSpeedConf::fields() const {
    return {text(m_numS), text(m_numP), text(m_threshold), text(m_scale), text(m_units)};
}

void TFormAnalSpeedConf::EditThresholdVChange() {
    m_volt->setText(qs(speedVoltText(text(m_threshold), m_zero, m_full)));
}

void TFormAnalSpeedConf::edit(configui::WindowContext& ctx, MarkState& marks, int mark,
                              double zeroCode, double fullScaleCode, QWidget* parent) {
    TFormAnalSpeedConf d(ctx, marks, mark, zeroCode, fullScaleCode, parent);
    // The exec result is ignored: the edits are applied after every close, Escape included.
    d.exec();
    applySpeedDialog(marks, mark, d.fields(), zeroCode, fullScaleCode);
}

}  // namespace movanta::display
