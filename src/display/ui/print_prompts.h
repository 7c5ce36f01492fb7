// What printing asks of the desktop: which printer is configured, the
// printer set-up dialog, the device a job is printed on, and starting the
// cover program and the text editor. One replaceable object, so that tests
// answer the dialogs and see which printer a job went to.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace movanta::display {

class PrintPrompts {
public:
    virtual ~PrintPrompts() = default;
    /// The printer jobs go to when none was chosen: the system's default,
    /// else the first one listed; empty when no printer is configured.
    virtual QString defaultPrinter();
    /// The printer set-up dialog on `printer`: the printer chosen (empty
    /// when pages are to go to a file), nothing when cancelled.
    virtual std::optional<QString> printerSetup(QWidget* parent, QPrinter& printer);
    /// Opens the print device for a job on printer `name` with the page and
    /// copies of `settings`; null when it cannot be opened.
    virtual std::unique_ptr<QPagedPaintDevice> openPrinter(const QString& name, const QPrinter& settings,
                                                           const QString& jobName);
    /// Starts `program` with `args`, not waiting for it; false when it could
    /// not be started.
    virtual bool startDetached(const QString& program, const QStringList& args);
    /// Opens `file` in the desktop's text editor, not waiting for it.
    virtual bool openTextEditor(const QString& file);

    static PrintPrompts& current();
    /// Replaces the prompts (null restores the default); the caller keeps ownership.
    static void install(PrintPrompts* prompts);
};

}  // namespace movanta::display
