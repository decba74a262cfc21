/*
 * Puts messages and yes/no questions to the user and returns the answer. showMessage and askYesNo
 * only fill in a request; messageBox settles its default answer and caption, then passes it to the
 * installed MessageService or, without one, to showQMessageBox. A service therefore sees the same
 * settled request as the real box. MessageRecorder is a service that shows nothing: it keeps each
 * request and answers from a script.
 */
#include "ui/message_service.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {

QMessageBox::Icon qtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::None: return QMessageBox::NoIcon;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Tells whether a box with these buttons can give this answer. messageBox applies it to the
// default answer and MessageRecorder to the scripted one.
bool boxCanAnswer(MessageButtons buttons, MessageAnswer answer)
{
    if (buttons == MessageButtons::Ok)
        return answer == MessageAnswer::Ok;
    return answer == MessageAnswer::Yes || answer == MessageAnswer::No;
}

const char* answerName(MessageAnswer answer)
{
    switch (answer) {
    case MessageAnswer::Ok: return "OK";
    case MessageAnswer::Yes: return "Yes";
    case MessageAnswer::No: return "No";
    }
    return "?";
}

// A box raised while a handler shows the busy cursor (a failed open during a search) is
// waiting for the user, so it gets the ordinary pointer until it closes.
class ArrowWhileAsking {
public:
    // Qt keeps override cursors on a stack, so the destructor may pop one only if this constructor
    // pushed one; m_busy remembers that.
    ArrowWhileAsking() : m_busy(QGuiApplication::overrideCursor() != nullptr)
    {
        if (m_busy)
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~ArrowWhileAsking()
    {
        if (m_busy)
            QGuiApplication::restoreOverrideCursor();
    }
    // A copy would pop the stack a second time and take away the busy cursor underneath.
    ArrowWhileAsking(const ArrowWhileAsking&) = delete;
    ArrowWhileAsking& operator=(const ArrowWhileAsking&) = delete;

private:
    bool m_busy;
};

MessageAnswer showQMessageBox(QWidget* parent, const MessageRequest& request)
{
    const ArrowWhileAsking arrow;
    QMessageBox box(qtIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    parent);
    if (request.buttons == MessageButtons::Ok) {
        box.setDefaultButton(box.addButton(QMessageBox::Ok));
        box.exec();
        // However this box is closed there is only one answer, so the result of exec is not looked
        // at.
        return MessageAnswer::Ok;
    }
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    QPushButton* no = box.addButton(QMessageBox::No);
    box.setDefaultButton(request.defaultAnswer == MessageAnswer::No ? no : yes);
    // Escape and the close box answer No, the safe choice.
    box.setEscapeButton(no);
    box.exec();
    // Anything but a click on Yes counts as No, also when the box closed without a button being
    // clicked.
    return box.clickedButton() == yes ? MessageAnswer::Yes : MessageAnswer::No;
}

} // namespace

MessageAnswer messageBox(QWidget* parent, MessageRequest request)
{
    // A default without a button is replaced: Ok on a yes/no box becomes Yes, and No on an OK box
    // becomes Ok.
    if (!boxCanAnswer(request.buttons, request.defaultAnswer))
        request.defaultAnswer =
            request.buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::Yes;
    if (request.caption.isEmpty())
        request.caption = QCoreApplication::applicationName();
    if (MessageService* service = ServiceSlot<MessageService>::installed())
        return service->ask(parent, request);
    return showQMessageBox(parent, request);
}

void showMessage(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon)
{
    messageBox(parent, {text, caption, icon, MessageButtons::Ok, MessageAnswer::Ok});
}

MessageAnswer askYesNo(QWidget* parent, const QString& text, const QString& caption,
                       MessageAnswer defaultAnswer)
{
    return messageBox(parent,
                      {text, caption, MessageIcon::Question, MessageButtons::YesNo, defaultAnswer});
}

MessageAnswer MessageRecorder::ask(QWidget*, const MessageRequest& request)
{
    m_shown.push_back(request);
    // With no script left, it answers as a user who accepts the default button.
    if (m_script.empty())
        return request.defaultAnswer;
    const MessageAnswer answer = m_script.front();
    m_script.pop_front();
    // qFatal ends the program, so a script out of step with the boxes stops at the first misfit,
    // such as a Yes meant for a box with only OK.
    if (!boxCanAnswer(request.buttons, answer))
        qFatal("scripted answer %s does not fit the box \"%s\"", answerName(answer),
               qPrintable(request.text));
    return answer;
}

} // namespace ui
