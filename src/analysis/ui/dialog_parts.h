// What the analysis dialogs share.
#pragma once

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace movanta::analysisui {

/// The closing row: "确认" (`ButtonOK`, returned in `ok`, to be connected
/// by the dialog) and "取消" (`ButtonCancel`, which rejects the dialog).
QHBoxLayout* confirmCancelRow(QDialog* dialog, QPushButton*& ok);

}  // namespace movanta::analysisui
