#include <tessaro/self_test.h>

#include <values/decimal_text.h>
#include <tessaro/link_status.h>
#include <values/output_exchanges.h>

#include <corvex/CorvexW32.h>

namespace tessaro {
namespace {

// A/D configuration byte 0 that has the module measure A/D channel 1 against ground; each
// ramp has its own, which feeds its D/A channel into the A/D channel of the same number.
constexpr uint8_t kGroundReference = 1;

constexpr double kGroundScale = 10.0;
constexpr double kGroundTolerance = 0.01;  // volts: a raw reading of 5 is outside
constexpr double kRampTolerance = 0.1;

struct Ramp {
    int channel;  // of both converters
    uint8_t reference;
    SelfTestOutput field;
    const char* announcement;
    const char* error;
};

constexpr Ramp kRamps[] = {
    {1, 4, SelfTestOutput::Channel1Reference, "Ramping output from D/A channel 1 to A/D Channel 1...",
     "ERROR:  D/A channel 1 output is outside tolerance.  Please contact technical support for more information."},
    {2, 8, SelfTestOutput::Channel2Reference, "Ramping output from D/A channel 2 to A/D Channel 2...",
     "ERROR:  D/A channel 2 output is outside tolerance.  Please contact technical support for more information."},
};

constexpr const char* kCheckingGround = "Checking A/D ground offset...";
constexpr const char* kGroundError =
    "ERROR:  Ground offset is outside tolerance.  Please contact technical support for more information.";
constexpr const char* kGainWarning =
    "WARNING:  The 10x A/D gain is hardware enabled.  A/D, D/A loopback results would be inaccurate.  "
    "Disable 10x gain option to enable these tests.";
constexpr const char* kNotApplicable = "N/A";
constexpr const char* kWithinTolerance = "A/D & D/A converters are within tolerance.";

// The volts of a ramp's reading against the top code. A reading above the top code wraps, as
// an unsigned difference does, to a large negative voltage.
double rampVoltsOf(uint16_t raw, double fullScale)
{
    const uint32_t belowTop = 4095u - raw;
    return (1.0 - belowTop / 4095.0) * fullScale;
}

// The ground test has no wrap: a reading above the top code shows as the volts it stands for.
double groundVoltsOf(uint16_t raw)
{
    return (1.0 - (4095.0 - raw) / 4095.0) * kGroundScale;
}

std::string voltsText(double volts)
{
    return values::fixedText(volts, 3) + " V ";
}

class SelfTest {
public:
    SelfTest(CCorvexW32& link, const SelfTestModule& module, const std::function<void(const SelfTestStep&)>& show,
             const std::function<bool()>& cancelled)
        : m_link(link), m_module(module), m_show(show), m_cancelled(cancelled)
    {
    }

    bool run()
    {
        const values::DaConfiguration da = values::readDaConfiguration(m_link, m_module.slaveId);
        if (!checked(da.status, "reading the D/A configuration"))
            return false;
        ad_config_s saved{};
        if (!checked(linkStatusOf(m_link.Ioctl(slave(), IOCTL_GET_AD_CONFIG, &saved)), "reading the A/D configuration"))
            return false;
        m_test = saved;
        m_test.channel_mode = 0;
        m_test.range[0] = static_cast<uint8_t>(da.record.range_ch1 & 0xFF);
        m_test.range[1] = static_cast<uint8_t>(da.record.range_ch2 & 0xFF);

        bool passed = measure(da.record);
        // Written back on every path once it may have been changed, even when the test was
        // stopped: the module must not be left measuring a test reference.
        ad_config_s restored = saved;
        if (linkStatusOf(m_link.Ioctl(slave(), IOCTL_SET_AD_CONFIG, &restored)) != LinkStatus::Ok) {
            report(SelfTestOutput::AppendResults,
                   "ERROR:  The module's A/D configuration could not be written back.  Check its A/D settings.");
            passed = false;
        }
        if (passed) {
            report(SelfTestOutput::AppendResults, "");
            report(SelfTestOutput::AppendResults, kWithinTolerance);
        }
        return passed;
    }

private:
    uint8_t slave() const { return static_cast<uint8_t>(m_module.slaveId); }

    void report(SelfTestOutput output, std::string text) { m_show({output, std::move(text)}); }

    // False, with the reason in the results box, when the exchange failed; false quietly
    // when the test is being stopped.
    bool checked(LinkStatus status, const char* doing)
    {
        if (status != LinkStatus::Ok) {
            report(SelfTestOutput::ReplaceResults, "ERROR:  " + linkStatusText(status, m_module.slaveId, m_module.linkAddress)
                                                       + " (" + doing + ").  The test was stopped.");
            return false;
        }
        return !m_cancelled();
    }

    bool selectReference(uint8_t reference)
    {
        m_test.reference = reference;
        ad_config_s record = m_test;
        return checked(linkStatusOf(m_link.Ioctl(slave(), IOCTL_SET_AD_CONFIG, &record)), "writing the A/D configuration");
    }

    bool read(int channel, uint16_t& raw)
    {
        const values::AdReading reading = values::readAdChannel(m_link, m_module.slaveId, channel);
        raw = reading.raw;
        return checked(reading.status, channel == 1 ? "reading A/D channel 1" : "reading A/D channel 2");
    }

    bool measure(const da_config_s& da)
    {
        report(SelfTestOutput::ReplaceResults, kCheckingGround);
        uint16_t raw = 0;
        if (!selectReference(kGroundReference) || !read(1, raw))
            return false;
        const double offset = groundVoltsOf(raw);
        report(SelfTestOutput::GroundOffset, voltsText(offset));
        const bool groundPassed = offset >= -kGroundTolerance && offset <= kGroundTolerance;
        if (!groundPassed)
            report(SelfTestOutput::ReplaceResults, kGroundError);

        if (da.gain != 0) {
            if (groundPassed) {
                report(SelfTestOutput::Channel1Reference, kNotApplicable);
                report(SelfTestOutput::Channel2Reference, kNotApplicable);
                report(SelfTestOutput::AppendResults, "");
                report(SelfTestOutput::AppendResults, kGainWarning);
            }
            return groundPassed;
        }
        if (!groundPassed)
            return false;
        return runRamp(kRamps[0], values::daFullScale(da.range_ch1)) && runRamp(kRamps[1], values::daFullScale(da.range_ch2));
    }

    bool runRamp(const Ramp& ramp, double fullScale)
    {
        report(SelfTestOutput::AppendResults, ramp.announcement);
        if (!selectReference(ramp.reference))
            return false;
        for (int step = 0; step < kRampCodes; ++step) {
            const int code = kRampFirstCode + step * kRampStep;
            uint16_t raw = 0;
            if (!checked(values::writeDaCode(m_link, m_module.slaveId, ramp.channel, code),
                         ramp.channel == 1 ? "writing D/A channel 1" : "writing D/A channel 2")
                || !read(ramp.channel, raw))
                return false;
            report(ramp.field, voltsText(rampVoltsOf(raw, fullScale)));
            if (raw < (1.0 - kRampTolerance) * code || raw > (1.0 + kRampTolerance) * code) {
                report(SelfTestOutput::ReplaceResults, ramp.error);
                return false;
            }
        }
        return true;
    }

    CCorvexW32& m_link;
    const SelfTestModule& m_module;
    const std::function<void(const SelfTestStep&)>& m_show;
    const std::function<bool()>& m_cancelled;
    ad_config_s m_test{};
};

} // namespace

bool runSelfTest(CCorvexW32& link, const SelfTestModule& module, const std::function<void(const SelfTestStep&)>& show,
                 const std::function<bool()>& cancelled)
{
    return SelfTest(link, module, show, cancelled).run();
}

} // namespace tessaro
