#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/HtmlBuilder.h"
#include "views/calls_notes_calendars/CallsData.h"

namespace qrv::CallsView {

// How a call went: out when its flags are 5, else in when it lasted (a negative duration
// counts), else missed.
enum class Kind { Out, In, Missed };
Kind KindOf(std::int64_t flags, std::int64_t duration);

// Whole minutes, ":" and the seconds in two digits, minutes never folded into hours (3725 gives
// 62:05); a negative duration is written with a leading "-" (-30 gives -0:30).
std::string SecondsToMinutes(std::int64_t seconds);

// The name a call box shows: the contact's display, or "Not Found" when the address book knows
// no one for the address (its display is then the address or the formatted number).
std::string NameOf(const std::string& display, const std::string& address, const std::string& number);

// The date of a phone date string on the local clock: long date, a blank, long time.
std::string DateText(const std::string& phoneDate);

// What a box's minutes say: the kind's label, a blank and the duration ("In 2:05"), or the
// duration alone ("2:05").
enum class Minutes { Labelled, Bare };

// One call's box; every value escaped.
std::string Box(const CallEntry& call, const std::string& name, const std::string& number,
                Minutes minutes = Minutes::Labelled);

// The display name of an address (the address book's answer).
using NameFor = std::function<std::string(const std::string& address)>;
// Called before each call with the calls done and their total; false stops the page there.
using Progress = std::function<bool(std::size_t done, std::size_t total)>;

// The page fragment: one box per call in the given order (numbers formatted by the phone-format
// preference). Stops early, with the boxes made so far, when `progress` says so.
//
// Within `limitBytes` (PageCut::kPageBytes on the screen) the page, its line included, is the
// history's first part: the boxes that fit whole, then a line that says how many calls are not
// shown and that Export All saves them all (PageCut's line), for which the boxes leave room. A
// party's name and number each take at most a quarter of that, escaped, so that a box always
// fits; one cut short shows its first part (cut on a character) and an ellipsis. A history whose
// page fits, with room left for that line, is the same page as without a bound.
std::string Page(const std::vector<CallEntry>& calls, const NameFor& nameFor, const Progress& progress,
                 Minutes minutes = Minutes::Labelled, std::size_t limitBytes = kNoLimit);

}  // namespace qrv::CallsView
