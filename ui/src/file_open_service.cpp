/*
 * Asks for one file name, to open or to save, through the FileOpenService installed in ServiceSlot
 * or, when there is none, through a modal Qt dialog. Both entry points meet in chooseFileToOpen,
 * and an empty optional means that no file was chosen. FileOpenScript is a service that shows
 * nothing: it records each request and hands out its prepared choices in order.
 */
#include "ui/file_open_service.h"

#include <QFileDialog>

namespace ui {

namespace {

std::optional<QString> runQFileDialog(QWidget* parent, const FileOpenRequest& request)
{
    QFileDialog dialog(parent, request.caption);
    dialog.setAcceptMode(request.toSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.toSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(request.nameFilter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.initialPath.isEmpty())
        dialog.selectFile(request.initialPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace

std::optional<QString> chooseFileToOpen(QWidget* parent, const FileOpenRequest& request)
{
    if (FileOpenService* service = ServiceSlot<FileOpenService>::installed())
        return service->chooseFile(parent, request);
    return runQFileDialog(parent, request);
}

std::optional<QString> chooseFileToSave(QWidget* parent, FileOpenRequest request)
{
    // The request came by value, so the caller's own copy keeps its flag.
    request.toSave = true;
    return chooseFileToOpen(parent, request);
}

std::optional<QString> FileOpenScript::chooseFile(QWidget*, const FileOpenRequest& request)
{
    m_requests.push_back(request);
    // A script that has run out answers as a cancelled dialog does.
    if (m_script.empty())
        return std::nullopt;
    std::optional<QString> choice;
    choice.swap(m_script.front());
    m_script.pop_front();
    return choice;
}

} // namespace ui
