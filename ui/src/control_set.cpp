#include "ui/control_set.h"

#include "ui/drop_down_list.h"
#include "ui/ipv4_field.h"
#include "ui/label.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>

namespace ui {

namespace {

Qt::Alignment horizontalAlignment(ControlFlags flags)
{
    if (flags.testFlag(ControlFlag::AlignCentre))
        return Qt::AlignHCenter;
    if (flags.testFlag(ControlFlag::AlignRight))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

QWidget* makeEdit(const ControlSpec& row, const QString& text, QWidget& host)
{
    auto* edit = new QLineEdit(text, &host);
    edit->setAlignment(horizontalAlignment(row.flags) | Qt::AlignVCenter);
    edit->setReadOnly(row.flags.testFlag(ControlFlag::ReadOnly));
    if (row.maxLength > 0)
        edit->setMaxLength(row.maxLength);
    if (row.flags.testFlag(ControlFlag::DigitsOnly))
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

// A drop-down list's table height is that of the list when open: the closed box and then a
// line of the dialog font for each entry.
int openListRows(const ControlSpec& row)
{
    constexpr int kClosedHeight = 12;
    constexpr int kEntryHeight = 8;
    return std::max(1, (row.height - kClosedHeight) / kEntryHeight);
}

QWidget* makeListView(QWidget& host)
{
    auto* list = new QTreeWidget(&host);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAllColumnsShowFocus(true);
    list->header()->setStretchLastSection(false);
    return list;
}

QWidget* makeWidget(const ControlSpec& row, QWidget& host)
{
    const QString text = QString::fromUtf8(row.text);
    switch (row.kind) {
    case ControlKind::Static: {
        auto* label = new QLabel(text, &host);
        label->setAlignment(horizontalAlignment(row.flags) | Qt::AlignTop);
        label->setWordWrap(true);
        return label;
    }
    case ControlKind::StyledLabel: {
        auto* label = new CLabel(&host);
        label->setAlignment(horizontalAlignment(row.flags) | Qt::AlignTop);
        label->setText(text);
        return label;
    }
    case ControlKind::PushButton:
        return new QPushButton(text, &host);
    case ControlKind::DefaultButton: {
        auto* button = new QPushButton(text, &host);
        button->setDefault(true);
        return button;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(text, &host);
    case ControlKind::RadioButton:
        return new QRadioButton(text, &host);
    case ControlKind::GroupBox:
        return new QGroupBox(text, &host);
    case ControlKind::Edit:
        return makeEdit(row, text, host);
    case ControlKind::DropDownList:
        return makeDropDownList(host, openListRows(row));
    case ControlKind::ListBox:
        return new QListWidget(&host);
    case ControlKind::ListView:
        return makeListView(host);
    case ControlKind::TabControl:
        return new QTabWidget(&host);
    case ControlKind::Slider:
        return new QSlider(Qt::Horizontal, &host);
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(&host);
        bar->setTextVisible(false);
        return bar;
    }
    case ControlKind::Picture:
        return new QLabel(&host);
    case ControlKind::Ipv4Address: {
        auto* field = new Ipv4Field(&host);
        field->setReadOnly(row.flags.testFlag(ControlFlag::ReadOnly));
        return field;
    }
    }
    qFatal("control %d has an unknown kind %d", row.id, static_cast<int>(row.kind));
}

QRect placement(const ControlSpec& row, QWidget& widget, const DialogUnits& units)
{
    QRect rect = units.rect(row.x, row.y, row.width, row.height);
    // A drop-down list's table height is the height of its open list; closed, it is as
    // high as its font needs.
    if (row.kind == ControlKind::DropDownList)
        rect.setHeight(widget.sizeHint().height());
    return rect;
}

// Measured as the window draws its font: the controls draw it at their screen's resolution,
// and so measuring and drawing share one loaded face.
QFontMetrics takeDialogFont(QWidget& host)
{
    host.setFont(DialogUnits::dialogFont());
    return host.fontMetrics();
}

} // namespace

ControlSet::ControlSet(QWidget& host, const DialogTemplate& dialog)
    : m_caption(QString::fromUtf8(dialog.caption)), m_units(takeDialogFont(host))
{
    host.setWindowTitle(m_caption);
    host.setFixedSize(m_units.size(dialog.width, dialog.height));

    // Radio buttons are exclusive within a run that a GroupStart begins, not across the
    // whole dialog as Qt would have them by parent.
    QButtonGroup* radioGroup = nullptr;
    for (const ControlSpec& row : dialog.controls) {
        QWidget* widget = makeWidget(row, host);
        widget->setGeometry(placement(row, *widget, m_units));
        widget->setEnabled(!row.flags.testFlag(ControlFlag::Disabled));
        // A child shows with its window unless hidden; showing it now would polish and lay it
        // out once here and once more when the window shows.
        if (row.flags.testFlag(ControlFlag::Hidden))
            widget->hide();
        else if (host.isVisible())
            widget->show();  // a window already on screen shows no new child by itself
        // Frames, captions and pictures only show; a click on them belongs to the control
        // beneath, and a frame listed after the controls it surrounds must not cover them.
        if (row.kind == ControlKind::GroupBox || row.kind == ControlKind::Static
            || row.kind == ControlKind::Picture)
            widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (row.kind == ControlKind::GroupBox)
            widget->lower();

        if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            if (radioGroup == nullptr || row.flags.testFlag(ControlFlag::GroupStart))
                radioGroup = new QButtonGroup(&host);
            radio->setAutoExclusive(false);
            radioGroup->addButton(radio);
        } else if (row.flags.testFlag(ControlFlag::GroupStart)) {
            radioGroup = nullptr;
        }

        if (row.id == kNoId)
            continue;
        widget->setObjectName(QString::number(row.id));
        const bool added = m_controls.emplace(row.id, widget).second;
        if (!added)
            qFatal("dialog \"%s\" lists control %d twice", dialog.caption, row.id);
    }
}

QWidget* ControlSet::controlWidget(int id) const
{
    const auto found = m_controls.find(id);
    if (found == m_controls.end())
        failLookup(id, "QWidget");
    return found->second;
}

void ControlSet::failLookup(int id, const char* typeName) const
{
    const auto found = m_controls.find(id);
    const char* actual =
        found == m_controls.end() ? "nothing" : found->second->metaObject()->className();
    qFatal("dialog \"%s\": control %d is %s, not a %s", qPrintable(m_caption), id, actual,
           typeName);
}

void setColumns(QTreeWidget& listView, const DialogUnits& units,
                std::initializer_list<ListViewColumn> columns)
{
    QStringList titles;
    for (const ListViewColumn& column : columns)
        titles << QString::fromUtf8(column.title);
    listView.setColumnCount(static_cast<int>(columns.size()));
    listView.setHeaderLabels(titles);
    int index = 0;
    for (const ListViewColumn& column : columns)
        listView.setColumnWidth(index++, units.x(column.width));
}

void clearRadioGroup(QAbstractButton& member)
{
    QButtonGroup* group = member.group();
    if (group == nullptr) {
        member.setChecked(false);
        return;
    }
    const bool exclusive = group->exclusive();
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(exclusive);
}

} // namespace ui
