#pragma once

// Runs the registered benchmarks. Unless the command line says otherwise each
// one is repeated and only its aggregates (mean, median, spread) are shown:
// the medians are the figures to compare, since single runs on a shared
// machine wander.
int runBenchmarks(int argc, char** argv);
