#include "tessaro_dlg.h"

#include "about_dlg.h"
#include "bus_monitor.h"
#include "tab_pages.h"
#include "trend_feed.h"
#include "trend_window.h"
#include "updater_window.h"

#include <ui/app_icon.h>
#include <ui/logo_image.h>
#include <ui/masked_bitmap.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace {

constexpr int kTabControlId = 1001;
constexpr int kCloseId = 1;
constexpr int kLogoMarkerId = 1134;
constexpr int kAboutButtonId = 1145;

constexpr ui::ControlSpec kMainControls[] = {
    {kTabControlId, ui::ControlKind::TabControl, "", 4, 4, 357, 170},
    {kCloseId, ui::ControlKind::PushButton, "Close Tessaro", 299, 177, 62, 14},
    {kLogoMarkerId, ui::ControlKind::Picture, "", 175, 179, 118, 12, ui::ControlFlag::Hidden},
    // The about box has no system menu to live in on Linux desktops: a button shows the way.
    {kAboutButtonId, ui::ControlKind::PushButton, "&About...", 4, 177, 50, 14},
};
constexpr ui::DialogTemplate kMainWindow{"Varnholt Systems Inc - Tessaro", 365, 194, kMainControls};

// The about item's command; the low four bits are the window system's own.
constexpr unsigned kAboutCommand = 16;
constexpr unsigned kSystemCommandFlags = 0xF;

constexpr int kDeviceTabs[] = {TAB_DIGITAL_IO, TAB_PROGRAMMABLE_IO, TAB_AD_INPUTS,
                               TAB_DA_OUTPUTS, TAB_ADVANCED, TAB_ANALOG_IO};
constexpr int kTeardownOrder[] = {TAB_HOST, TAB_DIGITAL_IO, TAB_MODULE, TAB_PROGRAMMABLE_IO,
                                  TAB_AD_INPUTS, TAB_DA_OUTPUTS, TAB_ADVANCED, TAB_ANALOG_IO};

} // namespace

CTessaroDlg::CTessaroDlg(QStringList extraSerialPorts, QStringList extraTcpModules, QWidget* parent)
    : ui::Dialog(kMainWindow, parent),
      m_extraSerialPorts(std::move(extraSerialPorts)),
      m_extraTcpModules(std::move(extraTcpModules))
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(ui::applicationIcon());

    // Linux window managers own the system menu; the about item lives in the window's
    // context menu instead (right click, or the menu key) and goes through the same command.
    auto* about = new QAction(tr("&About Tessaro..."), this);
    connect(about, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommand); });
    addAction(about);
    // The Bus Monitor and the Trend window sit beside the about item, each with a key of its own.
    auto* busMonitor = new QAction(tr("&Bus Monitor..."), this);
    busMonitor->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    busMonitor->setShortcutContext(Qt::WindowShortcut);
    connect(busMonitor, &QAction::triggered, this, &CTessaroDlg::OnBusMonitor);
    addAction(busMonitor);
    auto* trend = new QAction(tr("&Trend..."), this);
    trend->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    trend->setShortcutContext(Qt::WindowShortcut);
    connect(trend, &QAction::triggered, this, &CTessaroDlg::OnTrend);
    addAction(trend);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(control<QPushButton>(kAboutButtonId), &QPushButton::clicked, about, &QAction::trigger);

    connect(tabs(), &QTabWidget::currentChanged, this, &CTessaroDlg::OnTabSelected);
    connect(qApp, &QApplication::focusChanged, this, &CTessaroDlg::keepFocusOnTheTabs);
    AddTab(TAB_HOST, true);
}

CTessaroDlg::~CTessaroDlg()
{
    // Its closing would reach back for the link; the link's observer keeps the queue alive.
    if (m_busMonitor) {
        disconnect(m_busMonitor, nullptr, this, nullptr);
        delete m_busMonitor;
    }
    delete m_trend;
    if (m_updater) {
        disconnect(m_updater, nullptr, this, nullptr);
        delete m_updater;
    }
    // Pages going away move the focus; there is no tab bar left to give it to.
    disconnect(qApp, nullptr, this, nullptr);
    for (int type : kTeardownOrder)
        RemoveTab(type);
}

QTabWidget* CTessaroDlg::tabs() const { return control<QTabWidget>(kTabControlId); }

int CTessaroDlg::findTab(int type) const
{
    const QString label = QString::fromLatin1(tabPageType(type).label);
    for (int index = 0; index < tabs()->count(); ++index)
        if (tabs()->tabText(index) == label)
            return index;
    return -1;
}

QWidget* CTessaroDlg::page(int type) const
{
    const int index = findTab(type);
    return index < 0 ? nullptr : tabs()->widget(index);
}

TabType CTessaroDlg::tabTypeAt(int index) const
{
    return static_cast<TabType>(tabs()->tabBar()->tabData(index).toInt());
}

void CTessaroDlg::AddTab(int type, bool show)
{
    if (findTab(type) >= 0)
        return;
    const TabPageType& kind = tabPageType(type);
    std::unique_ptr<QWidget> page = createTabPage(kind, m_session, *this);
    page->setEnabled(false);
    const int index = tabs()->addTab(page.release(), QString::fromLatin1(kind.label));
    tabs()->tabBar()->setTabData(index, type);
    if (show) {
        tabs()->setCurrentIndex(index);
        tabs()->tabBar()->setFocus();
    }
    OnTabSelected(tabs()->currentIndex());
}

void CTessaroDlg::RemoveTab(int type)
{
    const int index = findTab(type);
    if (index >= 0) {
        QWidget* page = tabs()->widget(index);
        tabs()->removeTab(index);
        delete page;
    }
    tabs()->update();
}

bool CTessaroDlg::showTab(int type)
{
    QWidget* shown = page(type);
    if (shown != nullptr)
        tabs()->setCurrentWidget(shown);
    return shown != nullptr;
}

std::vector<TabType> CTessaroDlg::tabTypes() const
{
    std::vector<TabType> types;
    for (int index = 0; index < tabs()->count(); ++index)
        types.push_back(tabTypeAt(index));
    return types;
}

QPushButton& CTessaroDlg::closeButton() const
{
    return *control<QPushButton>(kCloseId);
}

void CTessaroDlg::RemoveDeviceTabs()
{
    for (int type : kDeviceTabs)
        RemoveTab(type);
    // The last tab is selected, the keyboard focus stays where the user left it: on the
    // button just pressed, or the list just chosen from.
    if (tabs()->count() > 0)
        tabs()->setCurrentIndex(tabs()->count() - 1);
}

void CTessaroDlg::OnTabSelected(int index)
{
    // Only the shown page may be enabled: pages that poll a module do so only then.
    for (int other = 0; other < tabs()->count(); ++other)
        tabs()->widget(other)->setEnabled(other == index);
    if (index >= 0)
        placeInTabOrder(*tabs()->widget(index));
}

void CTessaroDlg::keepFocusOnTheTabs(QWidget* old, QWidget* now)
{
    // A page that goes away with the keyboard focus (Ctrl+Tab to the next tab) makes Qt pass
    // the focus on to the next control it can take, often "Close Tessaro", where the keys
    // that change tabs do nothing. The tab bar takes it instead.
    if (old == nullptr || (now != nullptr && tabs()->isAncestorOf(now)))
        return;
    for (int index = 0; index < tabs()->count(); ++index) {
        QWidget* page = tabs()->widget(index);
        if (page->isAncestorOf(old) && !(page->isVisible() && page->isEnabled())) {
            tabs()->tabBar()->setFocus();
            return;
        }
    }
}

void CTessaroDlg::placeInTabOrder(QWidget& page)
{
    // Pages are made after the window's buttons, so Tab would pass them before reaching the
    // page and then run from the page's last control round to its first, which the pages
    // refuse. The buttons go after the shown page's controls instead.
    QWidget* last = nullptr;
    for (QWidget* next = page.nextInFocusChain(); page.isAncestorOf(next); next = next->nextInFocusChain())
        if (next->focusPolicy() != Qt::NoFocus)
            last = next;
    if (last == nullptr)
        return;
    QWidget::setTabOrder(last, control<QPushButton>(kCloseId));
    QWidget::setTabOrder(control<QPushButton>(kCloseId), control<QPushButton>(kAboutButtonId));
}

void CTessaroDlg::keyPressEvent(QKeyEvent* event)
{
    // Every page keeps Enter and Escape to itself; outside the pages (the tab bar, "Close
    // Tessaro") they would close the window, where a user who has just worked a page only
    // meant the page. The window closes by its button and its close box.
    const int key = event->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return;
    }
    ui::Dialog::keyPressEvent(event);
}

bool CTessaroDlg::OnSysCommand(unsigned command)
{
    if ((command & ~kSystemCommandFlags) != kAboutCommand)
        return false;
    CAboutDlg about(this);
    about.exec();
    return true;
}

void CTessaroDlg::OnBusMonitor()
{
    if (!m_busMonitor) {
        // Enough for several seconds of a fast line while the window is busy or paused.
        constexpr size_t kQueueCapacity = 4096;
        auto queue = std::make_shared<tessaro::BusRecordQueue>(kQueueCapacity);
        m_busMonitor = new CBusMonitor(this, queue);
        m_busMonitor->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_busMonitor, &QObject::destroyed, this, [this] { stopObservingLink(); });
        // Set on the link's thread, in turn with the exchanges, so the window never waits.
        m_session.worker().post(*this, [queue](LinkJob& job) {
            job.link.setObserver([queue](const corvex::BusRecord& record) { queue->push(record); });
            return 0;
        }, [](int) {});
    }
    m_busMonitor->show();
    m_busMonitor->raise();
    m_busMonitor->activateWindow();
}

CBusMonitor* CTessaroDlg::busMonitor() const
{
    return m_busMonitor;
}

void CTessaroDlg::OnTrend()
{
    if (!m_trend) {
        m_trend = new CTrendWindow(this);
        m_trend->setAttribute(Qt::WA_DeleteOnClose);
        new TrendFeed(*m_trend, m_session);
    }
    m_trend->show();
    m_trend->raise();
    m_trend->activateWindow();
}

CTrendWindow* CTessaroDlg::trendWindow() const
{
    return m_trend;
}

QString CTessaroDlg::startUpdater(const UpdaterRun& run)
{
    if (updaterRunning())
        return tr("A firmware update is still running.");
    delete m_updater;
    if (QString failure = UpdaterWindow::start(run, this); !failure.isEmpty())
        return failure;
    m_updater = findChild<UpdaterWindow*>(QString(), Qt::FindDirectChildrenOnly);
    connect(m_updater, &UpdaterWindow::updaterFinished, this, [this] { emit updaterRunningChanged(false); });
    emit updaterRunningChanged(true);
    return {};
}

bool CTessaroDlg::updaterRunning() const
{
    return m_updater && m_updater->running();
}

UpdaterWindow* CTessaroDlg::updaterWindow() const
{
    return m_updater;
}

void CTessaroDlg::watchUpdaterRunning(QObject& receiver, std::function<void(bool)> show)
{
    connect(this, &CTessaroDlg::updaterRunningChanged, &receiver, std::move(show));
}

void CTessaroDlg::done(int result)
{
    if (updaterRunning() && !m_updater->close())
        return;
    ui::Dialog::done(result);
}

void CTessaroDlg::stopObservingLink()
{
    m_session.worker().post(*this, [](LinkJob& job) { job.link.setObserver({}); return 0; }, [](int) {});
}

void CTessaroDlg::paintEvent(QPaintEvent* event)
{
    ui::Dialog::paintEvent(event);
    const QRect marker = control<QLabel>(kLogoMarkerId)->geometry();
    QPainter painter(this);
    ui::DrawMaskedBitmap(painter, ui::logoImage(marker.size()), marker.x(), marker.y(),
                         QColor(ui::kLogoKeyColour));
}
