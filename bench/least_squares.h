// The benchmarks' tone fits: a 3 x 3 system of normal equations (a sine, a
// cosine and an offset), solved by elimination without pivoting, which their
// well-conditioned Gram matrices allow.
#ifndef ZU_BENCH_LEAST_SQUARES_H
#define ZU_BENCH_LEAST_SQUARES_H

// a: the augmented matrix [A | y], overwritten; x receives the solution.
inline void solve_normal3(double a[3][4], double x[3])
{
    for (int i = 0; i < 3; ++i) {
        for (int r = i + 1; r < 3; ++r) {
            const double f = a[r][i] / a[i][i];
            for (int c = i; c < 4; ++c) {
                a[r][c] -= f * a[i][c];
            }
        }
    }
    for (int i = 2; i >= 0; --i) {
        double v = a[i][3];
        for (int k = i + 1; k < 3; ++k) {
            v -= a[i][k] * x[k];
        }
        x[i] = v / a[i][i];
    }
}

#endif  // ZU_BENCH_LEAST_SQUARES_H
