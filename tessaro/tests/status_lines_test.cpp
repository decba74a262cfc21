// The line on which a polling page says that its module does not answer: it names the port
// as the user chose it, never the library's connection string, and it stays within its page,
// whole or shortened with the whole text as its tool tip.
#include "tab_page1.h"
#include "tab_page4.h"
#include "window_fixture.h"

#include <QFontMetrics>
#include <QLabel>

namespace {

using namespace std::chrono_literals;

struct StatusCase {
    const char* name;
    TabType tab;
    int lineId;
};

class StatusLine : public TessaroWindow, public testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLine, NamesTheSilentModulesPortAndFitsItsPage)
{
    const StatusCase& c = GetParam();
    startWindow({{9137, 9}});
    openLine();
    readModule(9);
    ASSERT_NE(window->page(c.tab), nullptr);
    selectTab(c.tab);
    ASSERT_TRUE(simulator.setFault(lineIds.at(0), velkorsim::Fault::noReply()));

    auto* line = qobject_cast<ui::Page*>(window->page(c.tab))->control<QLabel>(c.lineId);
    ASSERT_TRUE(waitUntil([&] { return !line->text().isEmpty(); }, 15s));
    const QString whole = QStringLiteral("Slave ID 9 on %1 is not answering").arg(QString::fromStdString(linePath));
    EXPECT_TRUE(line->text() == whole || line->toolTip() == whole)
        << line->text().toStdString() << " / " << line->toolTip().toStdString();
    EXPECT_FALSE(line->text().contains(QLatin1String("varnholt")));
    EXPECT_FALSE(line->wordWrap());
    EXPECT_LE(QFontMetrics(line->font()).horizontalAdvance(line->text()), line->contentsRect().width());
    EXPECT_TRUE(line->text().endsWith(QLatin1String("is not answering"))) << "what is wrong stays in sight";
}

INSTANTIATE_TEST_SUITE_P(PollingPages, StatusLine,
                         testing::Values(StatusCase{"DigitalIo", TAB_DIGITAL_IO, TabPage1::kLinkStatusId},
                                         StatusCase{"AdInputs", TAB_AD_INPUTS, TabPage4::kLinkStatusId}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
