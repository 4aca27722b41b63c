// The demo's flotation controller against what the tables make of its records: the simulator started
// with the options scripts/demo gives it, an hour of its live mode on a clock the test moves, its
// records copied by the PUF thread over the pseudo-terminal into the private database, and the
// flotation table's statement over that hour.
#include "PufStation.h"

#include "screens/tables/TableFlot.h"
#include "testlib/TestDb.h"
#include "tools/pufsim/PufSimProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace puftest;

namespace {

// The options of the line that starts pufsim in scripts/demo, without the ones made of shell
// variables (the link file's path, the handover values), which name no behaviour of the controller.
std::vector<std::string> DemoSimulatorOptions() {
    std::ifstream script(testdb::SourcePath("scripts/demo"));
    std::string line;
    while (std::getline(script, line)) {
        const auto at = line.find("/pufsim\"");
        if (at == std::string::npos || line.find_first_not_of(' ') != line.find('"')) continue;
        std::istringstream words(line.substr(at + 8));
        std::vector<std::string> options;
        for (std::string w; words >> w && w[0] != '>' && w != "&";) {
            if (w.find('$') == std::string::npos) options.push_back(w);
            else if (!options.empty() && options.back() == "--link-file") options.pop_back();
        }
        return options;
    }
    return {};
}

class DemoControllerTest : public ThreadStationTest {};

// The tables take the controller's records as one a minute (a period's sum of hourly flows over 60 is
// its volume); the demo's controller keeps them so: an hour of feed pulp comes out as the hour's mean
// flow.
TEST_F(DemoControllerTest, AnHourOfTheDemosRecordsGivesTheTablesHourlyPulpAsTheMeanFlow) {
    const std::vector<std::string> args = DemoSimulatorOptions();
    ASSERT_FALSE(args.empty()) << "no pufsim line in scripts/demo";
    pufsim::ProgramOptions options;
    std::string error;
    ASSERT_TRUE(pufsim::ParseOptions(args, options, error)) << error;
    pufsim::Configure(sim, options);

    // Half a minute before the hour, so that the hour holds whole minutes of records.
    const TDateTime start = EncodeDateTime(2024, 5, 1, 9, 59, 30, 0);
    sim.SetClockRunning(false);
    sim.SetClock(start);
    pufsim::LiveDriver live(sim, options.recordsPerMinute, options.seed);
    double flowSum = 0;
    int flowSeconds = 0;
    for (int s = 1; s <= 3630; ++s) {
        sim.SetClock(IncSecond(start, s));
        live.Advance(1.0);
        // The plant's flow in each second the clock reads 10:00:00 .. 10:59:59.
        if (s >= 30 && s < 3630) {
            flowSum += sim.Value("RVF");
            ++flowSeconds;
        }
    }
    ASSERT_EQ(flowSeconds, 3600);
    const double meanFlow = flowSum / flowSeconds;
    const std::size_t records = sim.UnsavedRecords().size();
    ASSERT_GT(records, 0u) << "the demo's controller keeps no records";

    Start();
    const bool copied = sim.WaitUntil([&] { return sim.UnsavedRecords().empty(); }, std::chrono::seconds(240));
    StopAndJoin();
    ASSERT_TRUE(copied) << sim.UnsavedRecords().size() << " of " << records << " records left";
    ASSERT_EQ(Rows("puf_data"), static_cast<long long>(records));

    const std::vector<testdb::Row> sums =
        db->Query(TFormTableFlot::PeriodStatement("2024-05-01 10:00:00", "2024-05-01 10:59:59").str());
    ASSERT_EQ(sums.size(), 1u);
    ASSERT_TRUE(sums[0][0].has_value());
    const double pulp = std::stod(*sums[0][0]);
    EXPECT_NEAR(pulp, meanFlow, meanFlow * 0.02)
        << Rows("puf_data", "RecMoment between '2024-05-01 10:00:00' and '2024-05-01 10:59:59'")
        << " records in the hour";
}

}  // namespace
