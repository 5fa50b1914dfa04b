/* The host's own multiply-add limit, the yardstick for the suite's peak row on a CPU runtime: one
 * thread per core the process may run on, each running sixteen chains of fused multiply-adds that
 * depend on nothing but themselves (enough to hide the FMA latency of two pipes), on vectors of 4,
 * 8 and 16 floats. Built for the build machine's own instruction set (-march=native), so the widest
 * vectors are the widest FMAs it has. Each width is timed in repetitions of about --seconds
 * (default 0.3) from a common start to the last thread's end; the result is one JSON object with
 * every repetition's GFLOP/s and, per width and over all, the median and the best. The work of a
 * repetition is dealt in chunks of about a millisecond from a shared counter, as a runtime deals
 * out work-groups: with an equal share per thread fixed up front, one core held up by the rest of
 * the machine would hold up the whole repetition by its share, and the figure would measure the
 * slowest core instead of all of them.
 *   host_fma_peak [--seconds=S] [--repetitions=N]
 */
#ifdef __linux__
#define _GNU_SOURCE /* sched_getaffinity and CPU_COUNT */
#include <sched.h>
#endif
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define CHAINS 16
#define MAX_REPETITIONS 50

typedef float v4 __attribute__((vector_size(16)));
typedef float v8 __attribute__((vector_size(32)));
typedef float v16 __attribute__((vector_size(64)));

/* Multiply-adds of one width: rounds of CHAINS independent a = a * x + y, which GCC contracts
 * into one FMA each (-ffp-contract=fast). The sum of the chains goes to *sink so that none of
 * them is dead. */
#define CHAIN_LOOP(name, type)                                               \
  static void name(long rounds, float seed, float x, float y, float* sink) { \
    type a[CHAINS];                                                          \
    for (int c = 0; c < CHAINS; ++c) {                                       \
      a[c] = (type){0} + seed + (float)c;                                    \
    }                                                                        \
    for (long round = 0; round < rounds; ++round) {                          \
      _Pragma("GCC unroll 16") for (int c = 0; c < CHAINS; ++c) {            \
        a[c] = a[c] * x + y;                                                 \
      }                                                                      \
    }                                                                        \
    type sum = a[0];                                                         \
    for (int c = 1; c < CHAINS; ++c) {                                       \
      sum += a[c];                                                           \
    }                                                                        \
    *sink = sum[0];                                                          \
  }

CHAIN_LOOP(chains4, v4)
CHAIN_LOOP(chains8, v8)
CHAIN_LOOP(chains16, v16)

/* What one repetition's threads share: the start line and the chunks still to be taken. */
struct Deal {
  pthread_barrier_t start;
  atomic_long next;
  long chunks;
  long roundsPerChunk;
  int width;
};

struct Worker {
  pthread_t thread;
  struct Deal* deal;
  float seed;
  float sink;
  double begin; /* when this thread left the start line, and when it took its last chunk */
  double end;
};

static double now(void) {
  struct timespec time;
  clock_gettime(CLOCK_MONOTONIC, &time);
  return (double)time.tv_sec + (double)time.tv_nsec * 1e-9;
}

static void* work(void* argument) {
  struct Worker* worker = argument;
  struct Deal* deal = worker->deal;
  /* x and y come from the worker record, not constants, so nothing is folded. */
  const float x = 0.9999F + worker->seed * 0.0F;
  const float y = 0.001F;
  pthread_barrier_wait(&deal->start);
  worker->begin = now();
  float sink = 0;
  while (atomic_fetch_add(&deal->next, 1) < deal->chunks) {
    float part = 0;
    if (deal->width == 4) {
      chains4(deal->roundsPerChunk, worker->seed, x, y, &part);
    } else if (deal->width == 8) {
      chains8(deal->roundsPerChunk, worker->seed, x, y, &part);
    } else {
      chains16(deal->roundsPerChunk, worker->seed, x, y, &part);
    }
    sink += part;
  }
  worker->end = now();
  worker->sink = sink;
  return NULL;
}

/* One repetition of chunks x roundsPerChunk rounds on every thread, shared through deal;
 * returns GFLOP/s, or a negative value if a thread did not start. The main thread passes the
 * barrier too, so that all start together. The time runs from the first worker's start to the
 * last one's end, as the workers read the clock: the main thread shares the cores, and where
 * there are as many workers as cores it may not run again until they are done, so its own
 * clock would miss the work (a probe measured so became thousands of times too fast, and the
 * chunks it sized took hours). The deal is the caller's, so that it
 * outlives every thread that holds it, those left waiting included. */
static double timeAll(struct Worker* workers, struct Deal* deal, int threads, int width,
                      long chunks, long roundsPerChunk) {
  if (pthread_barrier_init(&deal->start, NULL, (unsigned)threads + 1) != 0) {
    return -1;
  }
  atomic_init(&deal->next, 0);
  deal->chunks = chunks;
  deal->roundsPerChunk = roundsPerChunk;
  deal->width = width;
  int started = 0;
  for (; started < threads; ++started) {
    workers[started].deal = deal;
    workers[started].seed = (float)started;
    if (pthread_create(&workers[started].thread, NULL, work, &workers[started]) != 0) {
      break;
    }
  }
  if (started < threads) {
    /* The barrier can never fill: the threads that did start are left waiting as the
     * process exits with an error. */
    return -1;
  }
  pthread_barrier_wait(&deal->start);
  double begin = 0;
  double end = 0;
  for (int index = 0; index < threads; ++index) {
    pthread_join(workers[index].thread, NULL);
    if (index == 0 || workers[index].begin < begin) {
      begin = workers[index].begin;
    }
    if (index == 0 || workers[index].end > end) {
      end = workers[index].end;
    }
  }
  const double seconds = end - begin;
  pthread_barrier_destroy(&deal->start);
  return (double)chunks * (double)roundsPerChunk * CHAINS * width * 2.0 / seconds * 1e-9;
}

static int byValue(const void* left, const void* right) {
  const double* a = left;
  const double* b = right;
  return (*a > *b) - (*a < *b);
}

/* The cores this process may run on, as nproc counts them: under taskset or a container's CPU
 * set, a thread per online core would crowd the allowed ones and measure their sharing. */
static int usableCores(void) {
#ifdef __linux__
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return CPU_COUNT(&allowed);
  }
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? (int)online : 1;
}

int main(int argc, char** argv) {
  double seconds = 0.3;
  int repetitions = 5;
  for (int index = 1; index < argc; ++index) {
    if (strncmp(argv[index], "--seconds=", 10) == 0) {
      seconds = atof(argv[index] + 10);
    } else if (strncmp(argv[index], "--repetitions=", 14) == 0) {
      repetitions = atoi(argv[index] + 14);
    } else {
      fprintf(stderr, "usage: %s [--seconds=S] [--repetitions=N]\n", argv[0]);
      return 2;
    }
  }
  if (!(seconds > 0 && seconds < 100) || repetitions < 1 || repetitions > MAX_REPETITIONS) {
    fprintf(stderr, "Error: --seconds wants 0 to 100, --repetitions 1 to %d\n", MAX_REPETITIONS);
    return 2;
  }
  const int threads = usableCores();
  struct Worker* workers = calloc((size_t)threads, sizeof *workers);
  if (workers == NULL) {
    fprintf(stderr, "Error: cannot allocate the thread records\n");
    return 1;
  }

  struct Deal deal;
  static const int widths[] = {4, 8, 16};
  double best = 0;
  double bestMedian = 0;
  int bestWidth = 0;
  printf("{\"threads\": %d, \"chains\": %d, \"widths\": [", threads, CHAINS);
  for (size_t w = 0; w < sizeof widths / sizeof widths[0]; ++w) {
    const int width = widths[w];
    /* A short probe sizes the chunks to about a millisecond of one thread's work and their
     * count to the wanted time on all threads. */
    const long probeRounds = 1L << 14;
    const double probe = timeAll(workers, &deal, threads, width, (long)threads * 8, probeRounds);
    if (probe <= 0) {
      fprintf(stderr, "Error: cannot start %d threads\n", threads);
      free(workers);
      return 1;
    }
    const double flopPerRound = CHAINS * width * 2.0;
    const double roundsPerThreadSecond = probe * 1e9 / threads / flopPerRound;
    const long roundsPerChunk = (long)(roundsPerThreadSecond * 1e-3) + 1;
    const long chunks = (long)(seconds * 1e3 * threads) + 1;
    double rates[MAX_REPETITIONS] = {0};
    for (int repetition = 0; repetition < repetitions; ++repetition) {
      rates[repetition] = timeAll(workers, &deal, threads, width, chunks, roundsPerChunk);
      if (rates[repetition] <= 0) {
        fprintf(stderr, "Error: cannot start %d threads\n", threads);
        free(workers);
        return 1;
      }
    }
    printf("%s{\"floats\": %d, \"gflops\": [", w == 0 ? "" : ", ", width);
    for (int repetition = 0; repetition < repetitions; ++repetition) {
      printf("%s%.1f", repetition == 0 ? "" : ", ", rates[repetition]);
    }
    qsort(rates, (size_t)repetitions, sizeof rates[0], byValue);
    const double median = rates[repetitions / 2];
    const double top = rates[repetitions - 1];
    printf("], \"median_gflops\": %.1f, \"best_gflops\": %.1f}", median, top);
    if (median > bestMedian) {
      bestMedian = median;
      bestWidth = width;
    }
    if (top > best) {
      best = top;
    }
  }
  printf("], \"peak_floats\": %d, \"median_gflops\": %.1f, \"best_gflops\": %.1f}\n", bestWidth,
         bestMedian, best);
  free(workers);
  return 0;
}
