// The headers use C++20 (std::span, std::stop_token, std::chrono::sys_time): a program
// compiled to an older standard is told so here, not by errors deep inside them.
#pragma once

#if __cplusplus < 202002L
#error "corvex needs C++20: compile with -std=c++20 (g++ 12 or later)"
#endif
