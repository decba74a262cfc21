/*
 * Builds a fixed grid of stock widgets and a row of picture labels as long as the caller asks,
 * giving each label its picture once at construction and again at every tick once a timer is
 * started.
 */
#include "plain_dialog.h"

#include <ui/lamp_image.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

PlainDialog::PlainDialog(int lampCount)
{
    setWindowTitle(QStringLiteral("plain Qt dialog"));
    auto* grid = new QGridLayout(this);
    // Created without a parent: adding a widget to the dialog's grid makes the dialog its owner.
    auto* list = new QTreeWidget;
    list->setHeaderLabels({"Name", "Type", "IP", "Mac", "DHCP"});
    grid->addWidget(list, 0, 0, 1, 4);
    for (int row = 1; row <= 3; ++row) {
        grid->addWidget(new QLabel(QStringLiteral("Field %1").arg(row)), row, 0);
        grid->addWidget(new QLineEdit, row, 1);
        grid->addWidget(new QLabel(QStringLiteral("Other %1").arg(row)), row, 2);
        grid->addWidget(new QLineEdit, row, 3);
    }
    grid->addWidget(new QCheckBox(QStringLiteral("Option")), 4, 0);
    grid->addWidget(new QProgressBar, 4, 1, 1, 2);
    for (int column = 0; column < 4; ++column)
        grid->addWidget(new QPushButton(QStringLiteral("Button %1").arg(column)), 5, column);
    auto* lamps = new QHBoxLayout;
    // With the default count of 0 the row stays empty and refreshLamps() has nothing to set.
    for (int lamp = 0; lamp < lampCount; ++lamp) {
        m_lamps.append(new QLabel);
        lamps->addWidget(m_lamps.back());
    }
    grid->addLayout(lamps, 6, 0, 1, 4);
    refreshLamps();
}

void PlainDialog::refreshLampsEvery(std::chrono::milliseconds period)
{
    // Every call adds another timer, which lives as long as the dialog.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &PlainDialog::refreshLamps);
    timer->start(period);
}

void PlainDialog::refreshLamps()
{
    const QPixmap off = QPixmap::fromImage(ui::lampImage(ui::Lamp::Off));
    for (QLabel* lamp : m_lamps) {
        lamp->setPixmap(off);
        lamp->update();
    }
}
