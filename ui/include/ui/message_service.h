// Message boxes for every program. The programs show a QMessageBox; a test installs a
// ui::MessageRecorder, which records each box and answers it from a script, so that no test
// ever waits on a modal box. An empty caption becomes the program's name
// (QCoreApplication::applicationName(), which each program sets in main(), e.g. "Tessaro").
//
//   ui::showMessage(this, "Failed to open COM port.", "COM Failure");
//   if (ui::askYesNo(this, "Overwrite the settings?", {}, ui::MessageAnswer::No) == ui::MessageAnswer::Yes) ...
//
//   // in a test
//   ui::MessageRecorder messages;
//   messages.scriptAnswer(ui::MessageAnswer::No);
//   ... click ...
//   ASSERT_EQ(messages.shown().size(), 1u);
//   EXPECT_EQ(messages.shown()[0].text, "Failed to open COM port.");
#pragma once

#include "ui/service_slot.h"

#include <QString>

#include <deque>
#include <vector>

class QWidget;

namespace ui {

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

struct MessageRequest {
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    // The button that Enter presses; one the box does not have means its first button.
    MessageAnswer defaultAnswer = MessageAnswer::Ok;
};

class MessageService {
public:
    virtual ~MessageService() = default;
    // `request` arrives with its caption filled in.
    virtual MessageAnswer ask(QWidget* parent, const MessageRequest& request) = 0;
};

// Shows `request` through the installed service, or as a QMessageBox when none is.
MessageAnswer messageBox(QWidget* parent, MessageRequest request);

// A box with an OK button.
void showMessage(QWidget* parent, const QString& text, const QString& caption = {},
                 MessageIcon icon = MessageIcon::None);

// A question with Yes and No; `defaultAnswer` is the button that Enter presses.
MessageAnswer askYesNo(QWidget* parent, const QString& text, const QString& caption = {},
                       MessageAnswer defaultAnswer = MessageAnswer::Yes);

// Records every box and answers it with the next scripted answer, or with the box's
// default when the script is used up. A scripted answer that the box cannot give (Yes to
// an OK box) stops the test with a message.
class MessageRecorder final : public MessageService {
public:
    MessageRecorder() : m_slot(static_cast<MessageService&>(*this)) {}

    void scriptAnswer(MessageAnswer answer) { m_script.push_back(answer); }
    const std::vector<MessageRequest>& shown() const { return m_shown; }
    void clear() { m_shown.clear(); }

    MessageAnswer ask(QWidget* parent, const MessageRequest& request) override;

private:
    ServiceSlot<MessageService> m_slot;
    std::deque<MessageAnswer> m_script;
    std::vector<MessageRequest> m_shown;
};

} // namespace ui
