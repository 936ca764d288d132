// The vector kernels of the text formatters and readers: SSE2 where the processor has it (every
// x86-64), a portable stand-in elsewhere, so that the format files hold no intrinsics. Each gives
// the same bytes either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#define TOLVEN_TEXT_VECTORS 1
#include <emmintrin.h>
#else
#define TOLVEN_TEXT_VECTORS 0
#endif

namespace tolven::platform {

// Whether the kernels below run as vector code; where they do not, a caller's scalar loop is
// the faster (FourRightAlignedNumbers and PutVertexPairs then do nothing).
inline constexpr bool kTextVectors = TOLVEN_TEXT_VECTORS != 0;

// Sixty-four bytes held in registers and stored with four 16-byte stores (a 64-byte memcpy
// from memory becomes a string move, "rep movs", whose start-up cost dwarfs the copy).
class Bytes64 {
 public:
  explicit Bytes64(const char* bytes) {
#if TOLVEN_TEXT_VECTORS
    for (int i = 0; i < 4; ++i) {
      part_[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    }
#else
    bytes_ = bytes;
#endif
  }
  void Store(char* p) const {
#if TOLVEN_TEXT_VECTORS
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), part_[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), part_[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), part_[2]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 48), part_[3]);
#else
    std::memcpy(p, bytes_, 64);
#endif
  }

 private:
#if TOLVEN_TEXT_VECTORS
  __m128i part_[4];
#else
  const char* bytes_;
#endif
};

// Sixteen bytes of text kept in a register: a number's text counted up there, where no digit
// carries, is not read back from memory before its bytes have reached the cache (a stall each
// time).
class Bytes16 {
 public:
  static Bytes16 Load(const char* p) {
    Bytes16 b;
#if TOLVEN_TEXT_VECTORS
    b.v_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
#else
    std::memcpy(b.v_, p, 16);
#endif
    return b;
  }
  void Store(char* p) const {
#if TOLVEN_TEXT_VECTORS
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v_);
#else
    std::memcpy(p, v_, 16);
#endif
  }
  // 1 added to byte `at` (0 to 15); true unless that byte then reads ':' (a 9 counted up, which
  // carries: the bytes are then left as they were).
  bool CountUpDigit(std::size_t at) {
#if TOLVEN_TEXT_VECTORS
    static constexpr char kUnits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const __m128i unit = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kUnits + 16 - at));
    const __m128i counted = _mm_add_epi8(v_, unit);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(counted, _mm_set1_epi8(':'))) != 0) return false;
    v_ = counted;
    return true;
#else
    if (v_[at] == '9') return false;
    ++v_[at];
    return true;
#endif
  }

 private:
#if TOLVEN_TEXT_VECTORS
  __m128i v_;
#else
  char v_[16];
#endif
};

// Four fields' heads (their first four bytes, little-endian) that are all right-aligned digits
// (spaces, then one to four digits): their numbers at value[0..3], true. False, and nothing
// written, when any of the four is in another form. Without vector code always false.
inline bool FourRightAlignedNumbers(std::uint32_t head0, std::uint32_t head1, std::uint32_t head2,
                                    std::uint32_t head3, double* value) {
#if TOLVEN_TEXT_VECTORS
  const __m128i x = _mm_set_epi32(static_cast<int>(head3), static_cast<int>(head2),
                                  static_cast<int>(head1), static_cast<int>(head0));
  // 0xff in each byte that is a space; the spaces as '0', then every byte must be a digit.
  const __m128i spaces = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
  const __m128i y =
      _mm_or_si128(_mm_andnot_si128(spaces, x), _mm_and_si128(spaces, _mm_set1_epi8('0')));
  const __m128i d = _mm_sub_epi8(y, _mm_set1_epi8('0'));
  const __m128i not_digits = _mm_subs_epu8(d, _mm_set1_epi8(9));
  // The spaces only before the digits: a lane's space bytes are 0x00..., 0xff, 0xffff or
  // 0xffffff (m & (m + 1) == 0), and not all four.
  const __m128i out_of_order = _mm_and_si128(spaces, _mm_add_epi32(spaces, _mm_set1_epi32(1)));
  const __m128i no_digit = _mm_cmpeq_epi32(spaces, _mm_set1_epi32(-1));
  const __m128i bad = _mm_or_si128(not_digits, _mm_or_si128(out_of_order, no_digit));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(bad, _mm_setzero_si128())) != 0xffff) return false;
  // d0 d1 and d2 d3 as numbers in the 16-bit halves, then d0 d1 * 100 + d2 d3.
  const __m128i pairs =
      _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(d, _mm_set1_epi16(10)), _mm_srli_epi16(d, 8)),
                    _mm_set1_epi16(0x00ff));
  const __m128i values = _mm_madd_epi16(pairs, _mm_set1_epi32(100 | (1 << 16)));
  _mm_storeu_pd(value, _mm_cvtepi32_pd(values));
  _mm_storeu_pd(value + 2, _mm_cvtepi32_pd(_mm_shuffle_epi32(values, 0xee)));
  return true;
#else
  (void)head0, (void)head1, (void)head2, (void)head3, (void)value;
  return false;
#endif
}

// Vertices i, i + 1, ... (two at a time, while i + 2 < end) as six floats each at out + 6 i:
// x, z, -y (each double rounded to float), then nx, ny, nz. Their twelve floats are put together
// in registers and stored in three 16-byte stores (one float at a time, the stores waited for
// the lines to come into the cache). Returns the first vertex not written (i itself without
// vector code).
inline std::size_t PutVertexPairs(const double* __restrict x, const double* __restrict y,
                                  const double* __restrict z, const float* __restrict normal_x,
                                  const float* __restrict normal_y,
                                  const float* __restrict normal_z, std::size_t i, std::size_t end,
                                  float* __restrict out) {
#if TOLVEN_TEXT_VECTORS
  const __m128 sign = _mm_set1_ps(-0.0f);
  for (; i + 2 < end; i += 2) {
    const __m128 px = _mm_cvtpd_ps(_mm_loadu_pd(x + i));
    const __m128 pz = _mm_cvtpd_ps(_mm_loadu_pd(z + i));
    const __m128 py = _mm_xor_ps(_mm_cvtpd_ps(_mm_loadu_pd(y + i)), sign);
    const __m128 nx =
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(normal_x + i)));
    const __m128 ny =
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(normal_y + i)));
    const __m128 nz =
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(normal_z + i)));
    const __m128 xz = _mm_unpacklo_ps(px, pz);   // x0 z0 x1 z1
    const __m128 yn = _mm_unpacklo_ps(py, nx);   // -y0 nx0 -y1 nx1
    const __m128 nyz = _mm_unpacklo_ps(ny, nz);  // ny0 nz0 ny1 nz1
    float* p = out + 6 * i;
    _mm_storeu_ps(p, _mm_movelh_ps(xz, yn));
    _mm_storeu_ps(p + 4, _mm_shuffle_ps(nyz, xz, _MM_SHUFFLE(3, 2, 1, 0)));
    _mm_storeu_ps(p + 8, _mm_movehl_ps(nyz, yn));
  }
#else
  (void)x, (void)y, (void)z, (void)normal_x, (void)normal_y, (void)normal_z, (void)end, (void)out;
#endif
  return i;
}

}  // namespace tolven::platform

#undef TOLVEN_TEXT_VECTORS
