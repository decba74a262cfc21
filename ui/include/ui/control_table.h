// A dialog described as data: its caption, its size and one row per control, all in dialog
// units, exactly as the dialog's layout gives them. The classes in dialog.h, page.h and
// property_sheet.h build the Qt widgets from such a table.
//
//   constexpr ui::ControlSpec kHostControls[] = {
//       {1014, ui::ControlKind::Static, "COM Port", 14, 20, 40, 8},
//       {1017, ui::ControlKind::DropDownList, "", 60, 18, 80, 100},
//       {1062, ui::ControlKind::Edit, "", 60, 70, 80, 12, ui::ControlFlag::AlignCentre, 16},
//       {1063, ui::ControlKind::GroupBox, "Devices", 160, 10, 180, 120, ui::ControlFlag::Hidden},
//       {ui::kNoId, ui::ControlKind::GroupBox, "Host Communications Settings", 4, 4, 150, 140},
//   };
//   constexpr ui::DialogTemplate kHostTab{"Host PC Configuration", 350, 150, kHostControls};
#pragma once

#include <QFlags>

#include <span>

namespace ui {

// Controls that code never addresses (frames, fixed captions) carry no id.
inline constexpr int kNoId = -1;

enum class ControlKind {
    Static,        // QLabel; word-wrapped, top-aligned like a static text
    StyledLabel,   // ui::CLabel: text colour, weight, size and face set by code
    PushButton,    // QPushButton; in a ui::Dialog, id 1 accepts and id 2 rejects the dialog
    DefaultButton, // QPushButton pressed by Enter
    CheckBox,      // QCheckBox
    RadioButton,   // QRadioButton; exclusive with the radio buttons after it up to the next GroupStart
    GroupBox,      // QGroupBox, a frame with a title; controls are not its children
    Edit,          // QLineEdit; ReadOnly, AlignCentre, AlignRight, DigitsOnly, maxLength apply
    DropDownList,  // QComboBox, not editable; its height follows the font, not the table
    ListBox,       // QListWidget
    ListView,      // QTreeWidget in report style (flat rows, full-row selection); see setColumns()
    TabControl,    // QTabWidget; pages are added as its tabs by code
    Slider,        // QSlider, horizontal
    ProgressBar,   // QProgressBar, no text
    Picture,       // QLabel holding an image; often hidden and used only as a position marker
    Ipv4Address,   // ui::Ipv4Field; ReadOnly applies
};

enum class ControlFlag : unsigned {
    Hidden = 1u << 0,
    Disabled = 1u << 1,
    GroupStart = 1u << 2,  // starts a new radio-button group
    ReadOnly = 1u << 3,
    AlignCentre = 1u << 4, // statics, labels and edits
    AlignRight = 1u << 5,
    DigitsOnly = 1u << 6,  // edits accept the digits 0-9 only
};
Q_DECLARE_FLAGS(ControlFlags, ControlFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlFlags)

struct ControlSpec {
    int id;             // decimal id, also the widget's objectName; kNoId for none
    ControlKind kind;
    const char* text;   // UTF-8
    int x, y, width, height; // dialog units, relative to the dialog's client area
    ControlFlags flags = {};
    int maxLength = 0;  // edits: most characters accepted, 0 = no limit
};

struct DialogTemplate {
    const char* caption; // window title, tab label of a property page
    int width, height;   // client area in dialog units
    std::span<const ControlSpec> controls;
};

} // namespace ui
