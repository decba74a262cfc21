// The file-open dialog for every program: a QFileDialog in the programs, a script in tests
// (ui::FileOpenScript), so that no test waits on a modal dialog.
//
//   ui::FileOpenRequest request{.initialPath = "410.hex",
//                               .nameFilter = "Firmware Files (*.hex *.bin)",
//                               .defaultSuffix = "hex"};
//   if (std::optional<QString> path = ui::chooseFileToOpen(this, request))
//       control<QLineEdit>(1144)->setText(*path);
//
//   // in a test
//   ui::FileOpenScript files;
//   files.scriptChoice("/tmp/image.hex");
#pragma once

#include "ui/service_slot.h"

#include <QString>

#include <deque>
#include <optional>
#include <vector>

class QWidget;

namespace ui {

struct FileOpenRequest {
    QString caption;       // empty: the platform's title
    QString initialPath;   // a file name, a directory, or both
    QString nameFilter;    // Qt form, filters separated by ";;": "Firmware Files (*.hex *.bin)"
    QString defaultSuffix; // appended to a typed name that has none
    bool toSave = false;   // a file to write, which need not exist yet
};

class FileOpenService {
public:
    virtual ~FileOpenService() = default;
    // The chosen existing file's full path; nothing when the user cancels.
    virtual std::optional<QString> chooseFile(QWidget* parent, const FileOpenRequest& request) = 0;
};

std::optional<QString> chooseFileToOpen(QWidget* parent, const FileOpenRequest& request);
// The same for a file to write: the request's toSave is set.
std::optional<QString> chooseFileToSave(QWidget* parent, FileOpenRequest request);

// Records every request and answers with the next scripted choice; an unscripted request
// is answered as if the user cancelled.
class FileOpenScript final : public FileOpenService {
public:
    FileOpenScript() : m_slot(static_cast<FileOpenService&>(*this)) {}

    void scriptChoice(std::optional<QString> path) { m_script.push_back(std::move(path)); }
    const std::vector<FileOpenRequest>& requests() const { return m_requests; }

    std::optional<QString> chooseFile(QWidget* parent, const FileOpenRequest& request) override;

private:
    ServiceSlot<FileOpenService> m_slot;
    std::deque<std::optional<QString>> m_script;
    std::vector<FileOpenRequest> m_requests;
};

} // namespace ui
