// A property sheet: property pages built from control tables, one tab each (labelled with
// the page's caption), above OK, Cancel and Apply. A page is initialised the first time it
// is shown; OK and Apply apply every page that has been initialised, so a page that the
// user never saw never writes anything. Apply is enabled only while a page is modified.
//
//   class CAdvancedPage : public ui::PropertyPage {
//   public:
//       CAdvancedPage() : ui::PropertyPage(kInterfaceSettingsPage) {}
//   protected:
//       void initialisePage() override { ReadInterfaceSetting(); }
//       void applyPage() override { WriteInterfaceSetting(); }
//   };
//   ui::PropertySheet sheet("USB Serial Port Properties");
//   sheet.addPage(std::make_unique<CAdvancedPage>());
//   sheet.exec();
#pragma once

#include "ui/control_set.h"

#include <QDialog>
#include <QWidget>

#include <memory>
#include <vector>

class QPushButton;
class QTabWidget;

namespace ui {

class PropertyPage : public QWidget, public ControlSet {
    Q_OBJECT
public:
    explicit PropertyPage(const DialogTemplate& dialog, QWidget* parent = nullptr);

    bool isInitialised() const { return m_initialised; }
    bool isModified() const { return m_modified; }
    void setModified(bool modified);

signals:
    void modifiedChanged(bool modified);

protected:
    virtual void initialisePage() {}
    virtual void applyPage() {}

    void showEvent(QShowEvent* event) override;

private:
    friend class PropertySheet;
    bool m_initialised = false;
    bool m_modified = false;
};

class PropertySheet : public QDialog {
    Q_OBJECT
public:
    explicit PropertySheet(const QString& caption, QWidget* parent = nullptr);

    // The sheet owns its pages.
    PropertyPage& addPage(std::unique_ptr<PropertyPage> page);

    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* applyButton() const { return m_apply; }

    void accept() override;

private:
    void applyInitialisedPages();
    void updateApplyButton();

    QTabWidget* m_tabs;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_apply;
    std::vector<PropertyPage*> m_pages;
};

} // namespace ui
