#pragma once

#include <string>
#include <string_view>

// The address as it goes into a request line: every byte that may not stand
// in a request target (controls, blanks, and every byte of 0x7F and above,
// GBK characters among them) becomes "%" and two upper-case hex digits;
// everything else, existing escapes included, is kept as written.
std::string EncodeUrl(std::string_view url);
