#pragma once

// The tab strip's texts, in the order of its tabs: the four panels, then the
// Health page and the History page.
namespace ventiq::win {

inline constexpr const wchar_t* kTabTexts[] = {L"General settings",         L"Min pressure warnings",
                                               L"Max pressure warnings",    L"Max temperature warnings",
                                               L"Health warnings",          L"History"};

}  // namespace ventiq::win
