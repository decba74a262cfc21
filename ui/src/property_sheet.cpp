/*
 * Shows pages as tabs above OK, Cancel and Apply. A page is filled by initialisePage when it is
 * first shown, and applying passes over pages that were never shown. Changes flow from setModified
 * through modifiedChanged to updateApplyButton, which keeps Apply enabled while at least one page
 * is modified.
 */
#include "ui/property_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace ui {

PropertyPage::PropertyPage(const DialogTemplate& dialog, QWidget* parent)
    : QWidget(parent), ControlSet(*this, dialog)
{
}

void PropertyPage::setModified(bool modified)
{
    // Repeated edits end here, so the sheet hears only of a change of state.
    if (modified == m_modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void PropertyPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_initialised)
        return;
    // Set before the call, so a show event arriving during initialisePage does not start it again.
    m_initialised = true;
    initialisePage();
}

PropertySheet::PropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent), m_tabs(new QTabWidget(this))
{
    setWindowTitle(caption);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_apply = buttons->addButton(QDialogButtonBox::Apply);
    m_ok->setDefault(true);
    m_apply->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &PropertySheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PropertySheet::reject);
    // The button box reports Apply through neither accepted nor rejected, so it needs its own
    // connection.
    connect(m_apply, &QPushButton::clicked, this, &PropertySheet::applyInitialisedPages);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

PropertyPage& PropertySheet::addPage(std::unique_ptr<PropertyPage> page)
{
    // addTab makes the tab widget the page's parent and so its owner; m_pages only points to it.
    PropertyPage* added = page.release();
    m_tabs->addTab(added, added->caption());
    m_pages.push_back(added);
    connect(added, &PropertyPage::modifiedChanged, this, &PropertySheet::updateApplyButton);
    return *added;
}

void PropertySheet::accept()
{
    applyInitialisedPages();
    QDialog::accept();
}

void PropertySheet::applyInitialisedPages()
{
    for (PropertyPage* page : m_pages) {
        if (!page->isInitialised())
            continue;
        // Runs for every initialised page, modified or not.
        page->applyPage();
        // Emits modifiedChanged if the page was modified, so Apply goes grey once the last such
        // page is done.
        page->setModified(false);
    }
}

void PropertySheet::updateApplyButton()
{
    bool anyModified = false;
    for (const PropertyPage* page : m_pages)
        anyModified = anyModified || page->isModified();
    m_apply->setEnabled(anyModified);
}

} // namespace ui
