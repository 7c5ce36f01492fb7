// The station window: the consoles connected to this station, what each was
// sent and has acknowledged, and the packing switches of the block stream.
// It only shows the network service's state and calls its switches; the
// service asks for it when the station role is entered or left.
#pragma once

#include <QWidget>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace movanta::base {
class SettingsStore;
}

namespace movanta::netui {

class NetworkService;

class TFormServer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 5;

    TFormServer(NetworkService& net, base::SettingsStore& store, QWidget* parent = nullptr);
    ~TFormServer() override;

    /// Rebuilds the table from the service's connection list.
    void refresh();

    QTableWidget* grid() const { return m_grid; }
    QCheckBox* compressBox() const { return m_compress; }
    QCheckBox* predictiveBox() const { return m_dpcm; }
    QLabel* ratioLabel() const { return m_ratio; }
    QPushButton* topmostButton() const { return m_topmost; }

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void setCell(int row, int column, const QString& text);
    void setTopmost(bool on);
    void storeGeometry();

    NetworkService& m_net;
    base::SettingsStore& m_store;
    QTableWidget* m_grid = nullptr;
    QCheckBox* m_compress = nullptr;
    QCheckBox* m_dpcm = nullptr;
    QLabel* m_ratio = nullptr;
    QPushButton* m_topmost = nullptr;
    bool m_onTop = false;
    bool m_placed = false;  // stored or shown: a place worth keeping
};

}  // namespace movanta::netui
