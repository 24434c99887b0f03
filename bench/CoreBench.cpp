#include "AgeString.h"
#include "Assessment.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void BM_Calculate(benchmark::State& state) {
    kelvora::AssessmentInputs in;
    in.Sex = state.range(0) == 0 ? kelvora::Sex::Male : kelvora::Sex::Female;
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
        balance = balance % 300 + 1;
        benchmark::DoNotOptimize(kelvora::Calculate(in));
    }
}
BENCHMARK(BM_Calculate)->Arg(0)->Arg(1)->ArgName("female");

void BM_AgeString(benchmark::State& state) {
    std::int16_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelvora::AgeString(n));
        n = static_cast<std::int16_t>((n + 37) % 200);
    }
}
BENCHMARK(BM_AgeString);

} // namespace
