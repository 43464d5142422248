// Mileage counting: GeoDistance, the 100 m rule, the ten-minute store and unreadable MILE.DAT.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/devroot.h"
#include "platform/core/files.h"
#include "platform/core/handles.h"
#include "vehiclelog/services/lib/odolinepluslib.h"
#include "vehiclelog/services/mileage.h"

namespace {

namespace fs = std::filesystem;

// Positions are narrowed to float here, as in the shared record, so expected distances must be
// worked out from the stored fields and not from the doubles passed in.
GpsDataToMem Sample(double lat, double lon, std::uint32_t valid = 1) {
    GpsDataToMem g{};
    g.present = 1;
    g.latitude = static_cast<float>(lat);
    g.longitude = static_cast<float>(lon);
    g.valid = valid;
    return g;
}

// Metres the counter adds between two samples, by the rules, from the positions it sees (f32).
double Step(const GpsDataToMem& a, const GpsDataToMem& b) {
    double d = GeoDistance(b.latitude, b.longitude, a.latitude, a.longitude, 'K');
    // Both limits are exclusive: 0.05 km gives 50 m, while a standstill or a step of 0.1 km or
    // more gives 0.
    return (d > 0 && d < 0.1) ? d * 1000.0 : 0.0;
}

// An in-memory store whose read state and write result are set by the test. A successful write
// also turns the state to Ok, as a missing file becomes readable once written.
struct FakeStore : IMileageStore {
    vlog::ReadResult state = vlog::ReadResult::Missing;
    std::uint32_t km = 0;
    bool writeOk = true;
    std::vector<std::uint32_t> writes;
    vlog::ReadResult Read(std::uint32_t* out) override {
        *out = km;
        return state;
    }
    BOOL Write(std::uint32_t v) override {
        // The attempt is recorded before the failure check, so writes also lists values that were
        // refused.
        writes.push_back(v);
        if (!writeOk) return FALSE;
        km = v;
        state = vlog::ReadResult::Ok;
        return TRUE;
    }
};

// Makes the metre accumulator reachable, so the rounding tests can set an exact distance instead
// of driving up to it.
struct Counter : CMileageCounter {
    using CMileageCounter::CMileageCounter;
    using CMileageCounter::m_metres;
};

std::string MilePath() { return wce::DeviceRoot() + "/ResidentFlash/VxRestore/OdolinePlusData/MILE.DAT"; }

TEST(GeoDistance, Units) {
    // One degree of latitude is 69.09 statute miles, which is about 111.19 km for 'K' and about 60
    // nautical miles for 'N'.
    double km = GeoDistance(37.0, 127.0, 38.0, 127.0, 'K');
    EXPECT_NEAR(km, 69.09 * 1.609344, 1e-6);
    EXPECT_NEAR(GeoDistance(37.0, 127.0, 38.0, 127.0, 'N'), 69.09 * 0.8684, 1e-6);
    EXPECT_NEAR(GeoDistance(37.0, 127.0, 38.0, 127.0, 'M'), 69.09, 1e-6);
    // Equal positions must give exactly 0, since the counting rule tests for a distance above 0
    // and a rounding remainder would add metres at a standstill.
    EXPECT_EQ(GeoDistance(37.5, 127.1, 37.5, 127.1, 'K'), 0.0);
}

TEST(MileageCounter, SampleRules) {
    FakeStore store;
    Counter c(store, [] { return DWORD{0}; });
    auto a = Sample(37.5, 127.0);
    auto b = Sample(37.5 + 0.00045, 127.0);  // about 50 m north
    auto far = Sample(37.5 + 0.00045 + 0.0011, 127.0);  // about 120 m further
    c.OnGpsSample(a);
    EXPECT_EQ(c.Accumulator(), 0.0);
    c.OnGpsSample(b);
    EXPECT_NEAR(c.Accumulator(), 50.0, 1.0);
    EXPECT_DOUBLE_EQ(c.Accumulator(), Step(a, b));
    double before = c.Accumulator();
    c.OnGpsSample(far);  // a jump of 100 m or more: not counted, but becomes the previous sample
    EXPECT_EQ(c.Accumulator(), before);
    EXPECT_EQ(c.PreviousValid().latitude, far.latitude);
    // An invalid sample between two valid ones leaves the last valid position in place.
    c.OnGpsSample(Sample(0, 0, 0));
    EXPECT_EQ(c.PreviousValid().latitude, far.latitude);
    // About 22 m beyond far. The step is measured from far, across the invalid sample, so a
    // drop-out loses no distance as long as the gap stays under 100 m.
    auto next = Sample(far.latitude + 0.0002, 127.0);
    c.OnGpsSample(next);
    EXPECT_DOUBLE_EQ(c.Accumulator(), before + Step(far, next));
}

TEST(MileageCounter, StoreRounding) {
    // Metres are rounded to whole kilometres by adding 500 and dividing by 1000. 1499 gives 1999,
    // so 1 km, and 1500 gives 2000, so 2 km. Once a kilometre is added the accumulator is cleared,
    // dropping the surplus 499 m. 499 gives 999, so nothing is added and the metres are kept for
    // the next store.
    struct Case {
        double metres;
        std::uint32_t stored;
        double left;
    } cases[] = {{1499, 101, 0}, {1500, 102, 0}, {499, 100, 499}, {0, 100, 0}};
    for (auto& k : cases) {
        FakeStore store;
        store.state = vlog::ReadResult::Ok;
        store.km = 100;
        Counter c(store, [] { return DWORD{0}; });
        c.m_metres = k.metres;
        EXPECT_EQ(c.StoreMileage(), CMileageCounter::StoreResult::Stored);
        ASSERT_EQ(store.writes.size(), 1u);  // written also when nothing was added
        EXPECT_EQ(store.writes[0], k.stored) << k.metres;
        EXPECT_EQ(c.Accumulator(), k.left) << k.metres;
    }
}

TEST(MileageCounter, UnreadableOrFailedStoreKeepsTheAccumulator) {
    FakeStore store;
    Counter c(store, [] { return DWORD{0}; });
    c.m_metres = 2600;
    // Unreadable must not be taken as 0 km: writing then would replace the real total with the 3
    // km counted here.
    store.state = vlog::ReadResult::Unreadable;
    store.km = 0;
    EXPECT_EQ(c.StoreMileage(), CMileageCounter::StoreResult::Skipped);
    EXPECT_TRUE(store.writes.empty());
    EXPECT_EQ(c.Accumulator(), 2600);
    store.state = vlog::ReadResult::Ok;
    store.km = 5000;
    store.writeOk = false;
    EXPECT_EQ(c.StoreMileage(), CMileageCounter::StoreResult::Failed);
    EXPECT_EQ(c.Accumulator(), 2600);
    store.writeOk = true;
    EXPECT_EQ(c.StoreMileage(), CMileageCounter::StoreResult::Stored);
    // The 2600 m survived both the skipped and the failed store and are added once: 3100 / 1000 is
    // 3, so 5000 becomes 5003.
    EXPECT_EQ(store.km, 5003u);
    EXPECT_EQ(c.Accumulator(), 0);
}

TEST(MileageCounter, ThroughTheLibraryMissingAndShortFile) {
    fs::remove_all(wce::DeviceRoot() + "/ResidentFlash");
    fs::create_directories(wce::DeviceRoot() + "/ResidentFlash/VxRestore");
    LibraryMileageStore store;
    Counter c(store, [] { return DWORD{0}; });
    c.m_metres = 3000;
    EXPECT_EQ(c.StoreMileage(), CMileageCounter::StoreResult::Stored);  // missing: starts from 0
    EXPECT_EQ(GetMileage(), 3u);
    {
        std::ofstream f(MilePath(), std::ios::binary | std::ios::trunc);
        f.write("\x01\x02", 2);  // damaged: shorter than 4 bytes
    }
    c.m_metres = 4000;
    EXPECT_EQ(c.StoreMileage(), CMileageCounter::StoreResult::Skipped);
    // The size is still 2, so the skipped store did not overwrite the damaged file.
    EXPECT_EQ(fs::file_size(MilePath()), 2u);
    EXPECT_EQ(c.Accumulator(), 4000);
    // Locked by another holder: skipped as well.
    ASSERT_EQ(SetMileage(70), 1);
    // Share mode 0 refuses other opens while this handle lives, so the store cannot read the total
    // although the file itself is sound.
    HANDLE h = CreateFileW(u"\\ResidentFlash\\VxRestore\\OdolinePlusData\\MILE.DAT", GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(c.StoreMileage(), CMileageCounter::StoreResult::Skipped);
    CloseHandle(h);
    EXPECT_EQ(c.StoreMileage(), CMileageCounter::StoreResult::Stored);
    // The 4000 m kept through both skipped stores arrive now: 70 + 4.
    EXPECT_EQ(GetMileage(), 74u);
}

TEST(MileageCounter, SyntheticDriveStoredEveryTenMinutes) {
    fs::remove_all(wce::DeviceRoot() + "/ResidentFlash");
    fs::create_directories(wce::DeviceRoot() + "/ResidentFlash/VxRestore");
    ASSERT_EQ(SetMileage(1000), 1);
    DWORD now = 0;
    LibraryMileageStore store;
    // The clock is captured by reference, so the loop below moves the counter's time by changing
    // now.
    Counter c(store, [&now] { return now; });
    // 25 minutes at 1 Hz, about 15 m/s heading north-east, with a 300 m jump and GPS drop-outs.
    std::vector<GpsDataToMem> track;
    double lat = 37.4, lon = 127.0;
    for (int s = 0; s < 1500; ++s) {
        lat += 0.0001;
        lon += 0.00008;
        // About 333 m in one step, above the limit. The step is dropped and counting goes on from
        // the new place.
        if (s == 400) lat += 0.003;
        // One sample in 97 is invalid. The next valid step then spans two seconds, still far below
        // 100 m, and is counted whole.
        track.push_back(Sample(lat, lon, (s % 97 == 5) ? 0 : 1));
    }
    // Expected, by the rules: metres per step from the last valid sample, rounded at each store.
    double acc = 0;
    std::uint32_t km = 1000;
    GpsDataToMem prev{};
    std::vector<std::uint32_t> expectedStores;
    for (std::size_t s = 0; s < track.size(); ++s) {
        if (track[s].valid == 1) {
            if (prev.valid == 1) acc += Step(prev, track[s]);
            prev = track[s];
        }
        // s starts at 0, so stores fall after samples 600 and 1200. The last 300 samples stay in
        // acc and are compared with the counter's accumulator at the end.
        if ((s + 1) % 600 == 0) {
            std::uint32_t k = static_cast<std::uint32_t>(std::floor(acc + 500.0)) / 1000;
            km += k;
            // A store that adds a kilometre drops the remainder too, while one that adds none
            // keeps the metres, matching StoreRounding.
            if (k) acc = 0;
            expectedStores.push_back(km);
        }
    }
    std::vector<std::uint32_t> stores;
    for (auto& g : track) {
        // The clock moves before the tick, so the 600th sample arrives at 600000 ms and its own
        // metres belong to that store, as in the expected list.
        now += 1000;
        c.Tick(g);
        if (now % CMileageCounter::kStorePeriodMs == 0) stores.push_back(GetMileage());
    }
    EXPECT_EQ(stores, expectedStores);
    EXPECT_GT(stores.back(), 1000u + 15u);  // about 20 minutes at 54 km/h
    EXPECT_NEAR(c.Accumulator(), acc, 1e-6);
}

// Positions from a real receiver's RMC sentences: (lat, lon, valid).
std::vector<GpsDataToMem> ReadRmc(const std::string& path) {
    std::vector<GpsDataToMem> out;
    std::ifstream f(path);
    std::string line;
    // NMEA joins degrees and minutes in one number. With two degree digits, 3730.50 is 37 + 30.50
    // / 60, about 37.5083; longitudes have three degree digits.
    auto deg = [](const std::string& v, int degDigits) {
        return std::stod(v.substr(0, degDigits)) + std::stod(v.substr(degDigits)) / 60.0;
    };
    while (std::getline(f, line)) {
        // Comparing from the fourth character skips the '$' and the two-letter talker, so RMC
        // sentences of different talkers are accepted.
        if (line.size() < 7 || line.compare(3, 3, "RMC") != 0) continue;
        std::vector<std::string> fld;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, ',');) fld.push_back(x);
        // Sentences without a position are skipped, which also keeps stod from being given an
        // empty string. Those with a position but a status other than A are kept as invalid
        // samples.
        if (fld.size() < 7 || fld[3].size() < 4 || fld[5].size() < 5) continue;
        double lat = deg(fld[3], 2) * (fld[4] == "S" ? -1 : 1);
        double lon = deg(fld[5], 3) * (fld[6] == "W" ? -1 : 1);
        out.push_back(Sample(lat, lon, fld[2] == "A" ? 1 : 0));
    }
    return out;
}

TEST(MileageCounter, RecordedTrackWithinOnePercentOfHaversine) {
    auto track = ReadRmc(std::string(VLOG_NMEA_DIR) + "/bundg_zeus_9.log");
    ASSERT_GT(track.size(), 100u);
    FakeStore store;
    Counter c(store, [] { return DWORD{0}; });
    for (auto& g : track) c.OnGpsSample(g);
    // Reference: haversine on a sphere of the same radius, in double precision, over the same fixes.
    const double radiusKm = 69.09 * 1.609344 * 57.29577951308232;
    double ref = 0;
    // Points into track, which must not grow or be reordered during the loop.
    const GpsDataToMem* prev = nullptr;
    for (auto& g : track) {
        if (g.valid != 1) continue;
        if (prev) {
            double p1 = prev->latitude * M_PI / 180, p2 = g.latitude * M_PI / 180;
            double dp = p2 - p1, dl = (g.longitude - prev->longitude) * M_PI / 180;
            double h = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
            double d = 2 * radiusKm * std::asin(std::sqrt(h));
            if (d > 0 && d < 0.1) ref += d * 1000;
        }
        // Moves on even when the step was rejected as a jump, as the counter does, so both sums
        // cover the same pairs of fixes.
        prev = &g;
    }
    ASSERT_GT(ref, 200.0);  // the receiver moved a few hundred metres
    EXPECT_NEAR(c.Accumulator(), ref, ref * 0.01);
}

}  // namespace
