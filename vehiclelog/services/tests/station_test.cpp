// The station and toll records and the rules built on them: decoding at any size, the held fuel
// entries, the command-line ranges, the stop counter and the gas-station service's position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "vehiclelog/services/station.h"

namespace {

// Checks the functions that turn raw station, toll and GPS records into values, command lines and
// yes/no decisions. Small builders fill the records in as structs, and a station can then be cut
// or padded to a byte buffer, so that the decoder meets both short and overlong data. Tables of
// cases cover the limits on each side, with rejected input showing up as zeros, an empty string or
// false. The stop counter is the one part with state: it lives in an int owned by the caller, so
// its ticks have to run in sequence.
std::vector<unsigned char> Bytes(const GasStationInfo& info, std::size_t size) {
    std::vector<unsigned char> b(size, 0xAB);
    // The guard keeps memcpy away from the data() of an empty vector, which may be null.
    if (size) std::memcpy(b.data(), &info, size < sizeof info ? size : sizeof info);
    return b;
}

// The count is set apart from the entries, so a test can make the two disagree. Entries past the
// fourth are dropped, and unfilled ones stay zero.
GasStationInfo Station(std::int32_t distance, std::int32_t count, std::vector<FuelEntry> entries) {
    GasStationInfo s{};
    s.distance = distance;
    s.count = count;
    const char16_t name[] = u"한빛주유소";
    std::memcpy(s.name, name, sizeof name);
    for (std::size_t i = 0; i < entries.size() && i < 4; ++i) s.fuel[i] = entries[i];
    return s;
}

FuelEntry Fuel(std::int16_t kind, std::int32_t price) { return FuelEntry{kind, {0, 0}, price}; }

// Position, speed and validity are what the cases vary. An all-zero GpsDataToMem{} differs from a
// sample made here in present as well as valid.
GpsDataToMem Sample(float lat, float lon, float speed, std::uint32_t valid = 1) {
    GpsDataToMem g{};
    g.present = 1;
    g.latitude = lat;
    g.longitude = lon;
    g.speed = speed;
    g.valid = valid;
    return g;
}

// The sizes follow the layout: distance at byte 8, count at 64, fuel entries of 8 bytes from 68,
// so the second price sits at 80. At 11 bytes the distance is already 25, because its low byte
// comes first and the missing high byte is zero. At 76 the second entry has not begun, so its
// price is 0.
TEST(StationRecords, DecodedAtAnySizeReadToOneHundredZeroFilledBelow) {
    const GasStationInfo full = Station(25, 2, {Fuel(FUEL_DIESEL, 1500), Fuel(FUEL_GASOLINE, 1800)});
    struct Case {
        std::size_t size;
        std::int32_t distance, count, secondPrice;
    } cases[] = {
        {0, 0, 0, 0},      {8, 0, 0, 0},      {11, 25, 0, 0}, {12, 25, 0, 0}, {68, 25, 2, 0},
        {76, 25, 2, 0},    {99, 25, 2, 1800}, {100, 25, 2, 1800}, {150, 25, 2, 1800},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> b = Bytes(full, c.size);
        GasStationInfo got = DecodeStationInfo(b.empty() ? nullptr : b.data(), static_cast<DWORD>(c.size));
        EXPECT_EQ(got.distance, c.distance) << c.size;
        EXPECT_EQ(got.count, c.count) << c.size;
        EXPECT_EQ(got.fuel[1].price, c.secondPrice) << c.size;
        // Nothing past the data it was given (and nothing past 100 bytes) reaches the record.
        std::vector<unsigned char> out(sizeof got);
        std::memcpy(out.data(), &got, sizeof got);
        // For sizes of 100 and more this loop has nothing to check; for shorter ones it covers
        // padding and unnamed fields too, not just the three values above.
        for (std::size_t i = c.size; i < sizeof got; ++i) ASSERT_EQ(out[i], 0) << c.size << " at " << i;
    }
    // No data with a size: nothing read.
    EXPECT_EQ(DecodeStationInfo(nullptr, 100).distance, 0);
}

TEST(StationRecords, NameNeverReadPastItsField) {
    GasStationInfo s = Station(10, 0, {});
    EXPECT_EQ(StationName(s), u"한빛주유소");
    for (auto& c : s.name) c = u'가';  // no terminator in the field
    // The count directly follows the name, and this value reads as two letters "A", so a read that
    // ran on would return more than the field's 26 characters.
    s.count = 0x00410041;                // what follows would read as more text
    EXPECT_EQ(StationName(s).size(), 26u);
}

// The held number is the count limited to 0..4, so 9 gives 4 and -3 gives 0. The price comes from
// the first gasoline entry within that number, and is 0 when there is none: with a count of 1, the
// 1800 in the second entry is ignored.
TEST(StationRecords, GasolineIsTheFirstAmongTheHeldEntries) {
    struct Case {
        std::int32_t count;
        std::vector<FuelEntry> entries;
        int held;
        std::int32_t price;
    } cases[] = {
        {2, {Fuel(FUEL_DIESEL, 1500), Fuel(FUEL_GASOLINE, 1800)}, 2, 1800},
        {4, {Fuel(FUEL_LPG, 900), Fuel(FUEL_PREMIUM, 2000), Fuel(FUEL_DIESEL, 1500), Fuel(FUEL_GASOLINE, 1700)}, 4, 1700},
        {9, {Fuel(FUEL_LPG, 900), Fuel(FUEL_PREMIUM, 2000), Fuel(FUEL_DIESEL, 1500), Fuel(FUEL_GASOLINE, 1700)}, 4, 1700},
        {1, {Fuel(FUEL_DIESEL, 1500), Fuel(FUEL_GASOLINE, 1800)}, 1, 0},  // beyond the count
        {0, {Fuel(FUEL_GASOLINE, 1800)}, 0, 0},
        {-3, {Fuel(FUEL_GASOLINE, 1800)}, 0, 0},
        {3, {Fuel(FUEL_GASOLINE, 1650), Fuel(FUEL_GASOLINE, 1800)}, 3, 1650},
        {2, {Fuel(FUEL_PREMIUM, 2100), Fuel(FUEL_DIESEL, 1500)}, 2, 0},
    };
    for (const Case& c : cases) {
        GasStationInfo s = Station(5, c.count, c.entries);
        EXPECT_EQ(HeldFuelEntries(s), c.held) << c.count;
        EXPECT_EQ(GasolinePrice(s), c.price) << c.count;
    }
}

// Both lines need a value of at least 1, but the upper limits differ: 9999999 for refuelling and
// 999999 for tolls. So 1000000 still gives a refuel line while the toll line is empty. An empty
// string means there is nothing to pass on.
TEST(StationRecords, CommandLinesWithinTheVehicleLogsRanges) {
    struct Case {
        std::int32_t value;
        const char16_t* refuel;
        const char16_t* toll;
    } cases[] = {
        {1800, u"-F:1800", u"-M:1800"}, {2500, u"-F:2500", u"-M:2500"},   {1, u"-F:1", u"-M:1"},
        {999999, u"-F:999999", u"-M:999999"}, {1000000, u"-F:1000000", u""}, {9999999, u"-F:9999999", u""},
        {10000000, u"", u""},         {0, u"", u""},                     {-5, u"", u""},
        {std::numeric_limits<std::int32_t>::min(), u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RefuelCommandLine(c.value), c.refuel) << c.value;
        EXPECT_EQ(TollCommandLine(c.value), c.toll) << c.value;
    }
}

TEST(StationRecords, TollFeeIsTheFirstFieldOfFourBytesOrMore) {
    TollFeeRecord r{};
    r.fee = 2500;
    struct Case {
        const void* data;
        DWORD size;
        bool ok;
    } cases[] = {{&r, 44, true}, {&r, 4, true}, {&r, 3, false}, {&r, 0, false}, {nullptr, 44, false}};
    for (const Case& c : cases) {
        // The start value is one that no case decodes, so the check below also proves that a
        // rejected record leaves the caller's variable untouched.
        std::int32_t fee = -1;
        EXPECT_EQ(DecodeTollFee(c.data, c.size, &fee), c.ok) << c.size;
        EXPECT_EQ(fee, c.ok ? 2500 : -1) << c.size;
    }
}

TEST(StopCounter, AsksOnTheSeventyFirstStandingTickAndAgainSeventyOneLater) {
    const GpsDataToMem fix = Sample(37.5f, 127.0f, 0.0f);
    int counter = 0;
    // The first 70 ticks only count. The next one finds the counter at 70, answers true and sets
    // it back to 0, which makes the period 71 ticks.
    for (int tick = 1; tick <= 70; ++tick) ASSERT_FALSE(StopCounterTick(&counter, fix, fix)) << tick;
    EXPECT_EQ(counter, 70);
    EXPECT_TRUE(StopCounterTick(&counter, fix, fix));
    EXPECT_EQ(counter, 0);
    int asked = 0;
    // 142 is twice 71, so starting from 0 the answer is true on the 71st and the 142nd tick.
    for (int tick = 0; tick < 142; ++tick) asked += StopCounterTick(&counter, fix, fix) ? 1 : 0;
    EXPECT_EQ(asked, 2);
}

// A tick counts as standing when the previous sample is valid and the current speed is finite and
// below 1.0, negative speeds included. Infinity of either sign and NaN do not count, so -inf fails
// although it is below the limit.
TEST(StopCounter, WhatCountsAsStanding) {
    const GpsDataToMem fix = Sample(37.5f, 127.0f, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        GpsDataToMem previous;
        float speed;
        std::uint32_t currentValid;
        bool standing;
    } cases[] = {
        {fix, 0.0f, 1, true},  {fix, 0.9f, 1, true},   {fix, -3.0f, 1, true},  {fix, 1.0f, 1, false},
        {fix, 0.0f, 0, true},  // the speed is the current sample's, valid or not
        {Sample(37.5f, 127.0f, 0.0f, 0), 0.0f, 1, false}, {GpsDataToMem{}, 0.0f, 1, false},
        {fix, nan, 1, false},  {fix, inf, 1, false},   {fix, -inf, 1, false},
    };
    for (const Case& c : cases) {
        // Starting from 5 tells the two outcomes apart: a standing tick gives 6, and any other one
        // clears the counter to 0 instead of leaving it as it was.
        int counter = 5;
        StopCounterTick(&counter, c.previous, Sample(37.5f, 127.0f, c.speed, c.currentValid));
        EXPECT_EQ(counter, c.standing ? 6 : 0) << c.speed << " " << c.previous.valid;
    }
    // Sixty seconds standing, a short move, sixty more: never asked.
    int counter = 0;
    int asked = 0;
    for (int t = 0; t < 60; ++t) asked += StopCounterTick(&counter, fix, fix);
    // The moving tick clears the counter. Without that, the 120 standing ticks around it would
    // pass 70 and the answer would be true once.
    asked += StopCounterTick(&counter, fix, Sample(37.5f, 127.0f, 12.0f));
    for (int t = 0; t < 60; ++t) asked += StopCounterTick(&counter, fix, fix);
    EXPECT_EQ(asked, 0);
}

// Each coordinate is multiplied by 360000 and must fit a signed 32-bit number: 37.5 gives
// 13500000, while 6000 gives 2160000000, above the limit of 2147483647. One bad coordinate rejects
// the whole line, so the text stays empty and never holds half a position.
TEST(StopCounter, ServicePositionLongitudeFirstInUnitsOf1Over360000Degree) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float lat, lon;
        bool ok;
        const char16_t* line;
    } cases[] = {
        {37.5f, 127.0f, true, u"45720000 13500000"},
        {-33.75f, -70.5f, true, u"-25380000 -12150000"},  // hemisphere flags are not applied
        {0.0f, 0.0f, true, u"0 0"},
        {37.5f, nan, false, u""},
        {nan, 127.0f, false, u""},
        {37.5f, 6000.0f, false, u""},  // past 32 bits in those units
        {-6000.0f, 127.0f, false, u""},
    };
    for (const Case& c : cases) {
        std::u16string line;
        EXPECT_EQ(FuelLocatorCommandLine(Sample(c.lat, c.lon, 0), &line), c.ok) << c.lat << "," << c.lon;
        EXPECT_EQ(line, c.line);
    }
}

// Letter case, a missing leading backslash and doubled backslashes make no difference. Everything
// else does: a ".." step is not resolved, so a path that would lead to the same file that way
// counts as different, as does a longer file name or another storage folder.
TEST(StationRecords, SenderPathsCompareAsTheDeviceNamesFiles) {
    const std::u16string locator = u"\\SDMMC\\TARVO\\RES\\FuelLocator.exe";
    struct Case {
        const char16_t* path;
        bool same;
    } cases[] = {
        {u"\\SDMMC\\TARVO\\RES\\FuelLocator.exe", true}, {u"SDMMC\\tarvo\\res\\FUELLOCATOR.EXE", true},
        {u"\\\\SDMMC\\TARVO\\\\RES\\FuelLocator.exe", true}, {u"\\SDMMC\\TARVO\\RES\\FuelLocator.exe.bak", false},
        {u"\\USB Disk\\TARVO\\RES\\FuelLocator.exe", false}, {u"\\SDMMC\\TARVO\\RES\\..\\RES\\FuelLocator.exe", false},
        {u"\\SDMMC\\TARVO\\RES\\", false},                   {u"", false},
    };
    int row = 0;
    for (const Case& c : cases) EXPECT_EQ(SameDevicePath(c.path, locator), c.same) << "row " << row++;
}

}  // namespace
