/*
 * Times Calculate() for each sex and AgeString(), varying one argument between iterations and
 * handing results to DoNotOptimize so the compiler cannot drop the calls.
 */
#include "AgeString.h"
#include "Assessment.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void BM_Calculate(benchmark::State& state, kelvora::Sex sex) {
    kelvora::AssessmentInputs in;
    in.Sex = sex;
    in.CalendarAge = 25;
    in.Systolic = 110;
    in.Diastolic = 80;
    in.BodyMass = 65;
    in.BreathHold = 10;
    in.Balance = 5;
    in.HealthRating = 1;
    std::int32_t balance = 1;
    for (auto _ : state) {
        in.Balance = balance;
        // Stays within 1 to 300: 299 gives 300, then 300 gives 0 + 1.
        balance = balance % 300 + 1;
        benchmark::DoNotOptimize(kelvora::Calculate(in));
    }
}
BENCHMARK_CAPTURE(BM_Calculate, man, kelvora::Sex::Male);
BENCHMARK_CAPTURE(BM_Calculate, woman, kelvora::Sex::Female);

void BM_AgeString(benchmark::State& state) {
    std::int16_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelvora::AgeString(n));
        // 37 and 200 share no factor, so n visits every value from 0 to 199 before repeating: 0,
        // 37, ... 185, 22.
        n = static_cast<std::int16_t>((n + 37) % 200);
    }
}
BENCHMARK(BM_AgeString);

} // namespace
