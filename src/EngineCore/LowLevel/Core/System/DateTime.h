// The engine's calendar record (local time), filled from file times and the clock, with comparisons and
// second counts between records. A plain value: no allocation, any thread.
#pragma once

#include <cstdint>

namespace Nalvora {
namespace EngineCore {

struct DateTime {
    // Full year (2013) when filled by FileUtils; years since 1900 when filled by System::GetLocalTime.
    uint16_t year;
    uint16_t month;         // 0 to 11, January = 0
    uint16_t dayOfWeek;     // 0 to 6, Sunday = 0
    uint16_t day;           // 1 to 31
    uint16_t hour;          // 0 to 23
    uint16_t minute;        // 0 to 59
    uint16_t second;        // 0 to 60
    uint16_t milliseconds;  // 0 when filled by this library

    // -1, 0 or 1 as this is earlier than, equal to or later than other: year, month, day, hour, minute,
    // second and milliseconds in that order; the day of week takes no part.
    int8_t Compare(const DateTime& other) const;
    // The same walk, where a field whose signed difference lies within the tolerance's field goes on to the
    // next; 0 when every field is within its tolerance.
    int8_t CompareWithTolerance(const DateTime& other, const DateTime& tolerance) const;

    // Seconds from other to this (positive when this is later), both holding full years and read as local
    // times; the calendar is exact (months and leap years count). Clamped to the 32-bit range.
    int32_t GetSecondsSince(const DateTime& other) const;
    // Seconds from the local time now to this (a full year), positive when this lies in the future.
    int32_t GetSecondsFromNow() const;
};

static_assert(sizeof(DateTime) == 16, "DateTime is eight 16-bit fields");

}  // namespace EngineCore
}  // namespace Nalvora
