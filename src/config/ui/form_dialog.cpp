#include "config/ui/form_dialog.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QShowEvent>
#include <QStringList>

#include "config/ui/form_geometry.h"
#include "config/ui/window_context.h"
#include "config/ui/widgets.h"

namespace movanta::configui {

namespace {

/// Multi-line texts carry CR LF or LF CR; boxes want line feeds.
QString lines(const std::string& s) {
    QString t = qs(s);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

Prompts g_defaultPrompts;
Prompts* g_prompts = &g_defaultPrompts;

/// Dialogs open in the last folder used when none is given.
QString startFolder(const std::string& folder) { return folder.empty() ? QString() : qs(folder); }

}  // namespace

// ---------------------------------------------------------------- prompts

Prompts& Prompts::current() { return *g_prompts; }
void Prompts::install(Prompts* prompts) { g_prompts = prompts ? prompts : &g_defaultPrompts; }

void Prompts::message(QWidget* parent, const std::string& text, const std::string& caption) {
    QMessageBox::information(parent, qs(caption), lines(text));
}

bool Prompts::okCancel(QWidget* parent, const std::string& text, const std::string& caption) {
    return QMessageBox::question(parent, qs(caption), lines(text), QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Ok) == QMessageBox::Ok;
}

bool Prompts::yesNo(QWidget* parent, const std::string& text, const std::string& caption, bool defaultYes) {
    return QMessageBox::question(parent, qs(caption), lines(text), QMessageBox::Yes | QMessageBox::No,
                                 defaultYes ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

std::optional<std::string> Prompts::openFile(QWidget* parent, const std::string& title, const std::string& filter,
                                             const std::string& folder) {
    const QString f = QFileDialog::getOpenFileName(parent, qs(title), startFolder(folder), fileFilter(filter));
    if (f.isEmpty()) return std::nullopt;
    return f.toStdString();
}

std::optional<std::string> Prompts::saveFile(QWidget* parent, const std::string& title, const std::string& filter,
                                             const std::string& defaultSuffix, const std::string& folder) {
    QFileDialog d(parent, qs(title), startFolder(folder), fileFilter(filter));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setDefaultSuffix(qs(defaultSuffix));
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return std::nullopt;
    return d.selectedFiles().front().toStdString();
}

std::optional<std::string> Prompts::chooseFolder(QWidget* parent, const std::string& title, const std::string& folder) {
    const QString f = QFileDialog::getExistingDirectory(parent, qs(title), startFolder(folder));
    if (f.isEmpty()) return std::nullopt;
    return f.toStdString();
}

std::optional<std::string> Prompts::inputText(QWidget* parent, const std::string& title, const std::string& prompt,
                                              const std::string& value) {
    bool ok = false;
    const QString t = QInputDialog::getText(parent, qs(title), qs(prompt), QLineEdit::Normal, qs(value), &ok);
    if (!ok) return std::nullopt;
    return t.toStdString();
}

std::optional<uint32_t> Prompts::chooseColor(QWidget* parent, const std::string& title, uint32_t color) {
    const QColor initial(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                         static_cast<int>((color >> 16) & 0xFF));
    const QColor c = QColorDialog::getColor(initial, parent, qs(title));
    if (!c.isValid()) return std::nullopt;
    return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
           static_cast<uint32_t>(c.blue()) << 16;
}

std::optional<config::FontSpec> Prompts::chooseFont(QWidget* parent, const std::string& title,
                                                    const config::FontSpec& font) {
    QFont initial(qs(font.name), font.size > 0 ? font.size : 9);
    initial.setBold(font.style & 1);
    initial.setItalic(font.style & 2);
    initial.setUnderline(font.style & 4);
    initial.setStrikeOut(font.style & 8);
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, parent, qs(title));
    if (!ok) return std::nullopt;
    config::FontSpec out;
    out.name = f.family().toStdString();
    out.size = f.pointSize() > 0 ? f.pointSize() : font.size;
    out.style = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
    return out;
}

void PromptCommandUi::message(const config::DialogMessage& m) {
    Prompts::current().message(m_parent, m.text, m.caption);
}

bool PromptCommandUi::askYesNo(const config::DialogMessage& m) {
    return Prompts::current().yesNo(m_parent, m.text, m.caption, true);
}

QString fileFilter(const std::string& filter) {
    const QStringList parts = qs(filter).split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            if (t == QStringLiteral("*.*")) {
                patterns << QStringLiteral("*");
                continue;
            }
            // File names on this system tell case apart; the recorder's own
            // files are named in upper case, files from elsewhere may not be.
            patterns << t.toLower();
            if (t.toUpper() != t.toLower()) patterns << t.toUpper();
        }
        // The toolkit takes the patterns from the last parentheses.
        const int open = name.lastIndexOf(u'(');
        if (open > 0) name = name.left(open).trimmed();
        out << name + QStringLiteral(" (") + patterns.join(u' ') + QStringLiteral(")");
    }
    return out.join(QStringLiteral(";;"));
}

// ---------------------------------------------------------------- dialog

TFormDialog::TFormDialog(WindowContext& ctx, std::string formName, QWidget* parent)
    : QDialog(parent ? parent : ctx.mainWindow()), m_ctx(ctx), m_formName(std::move(formName)) {
    setObjectName(QStringLiteral("Form") + qs(m_formName));
    // Only the main window ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void TFormDialog::showMessage(const std::string& text, const std::string& caption) {
    Prompts::current().message(this, text, caption);
}

bool TFormDialog::askOkCancel(const std::string& text, const std::string& caption) {
    return Prompts::current().okCancel(this, text, caption);
}

void TFormDialog::guardOk(QAbstractButton* ok, bool lockable, bool idleOnly) {
    m_ok = ok;
    m_lockable = lockable;
    m_idleOnly = idleOnly;
    if (m_ok) m_ok->setEnabled(okAllowed());
}

bool TFormDialog::okAllowed() const {
    if (m_lockable && m_ctx.configLocked()) return false;
    if (m_idleOnly && m_ctx.runActive()) return false;
    return true;
}

QLabel* TFormDialog::labelFor(QWidget* field, const QString& text, const char* objectName) {
    auto* label = new QLabel(text, this);
    label->setBuddy(field);
    if (objectName) label->setObjectName(QString::fromLatin1(objectName));
    if (field && field->accessibleName().isEmpty()) {
        QString name = text;
        name.remove(u'&');
        if (name.endsWith(u':') || name.endsWith(QChar(0xFF1A))) name.chop(1);
        field->setAccessibleName(name.trimmed());
    }
    return label;
}

void TFormDialog::showEvent(QShowEvent* e) {
    if (!m_placed) {
        m_placed = true;
        restoreFormGeometry(*this, m_ctx.store(), m_formName, 100);
    }
    if (m_ok) m_ok->setEnabled(okAllowed());
    QDialog::showEvent(e);
}

void TFormDialog::done(int result) {
    if (isVisible()) storeFormGeometry(*this, m_ctx.store(), m_formName);
    QDialog::done(result);
}

}  // namespace movanta::configui
