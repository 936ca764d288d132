// Elementary functions of our own, the same to the bit on every build.
//
// The C library's sin, cos, atan2, asinh and log are each system's own: glibc's and MinGW's
// differ in the last bit now and then, and a projected position that keeps that bit (a binary
// float of an STL or glTF file) would make the Windows file differ from the Linux one. These are
// made of + - * / and sqrt alone, which IEEE arithmetic rounds the same way everywhere (and the
// project compiles with -ffp-contract=off, so no fused multiply-add changes a rounding): argument
// reduction by exact steps, then series summed by Horner's rule. Each is within about one unit
// in the last place of the true value (the unit tests measure it against the C library's).
//
// Sin and Cos reduce exactly for |x| below about 1.6e6 (a million quarter turns); beyond that
// they lose accuracy (from 2^30 on they are no longer near the true values, though still the
// same on every build), which no angle of this program comes near.
#pragma once

namespace tolven::platform {

// sin x and cos x together (one argument reduction).
void PortableSinCos(double x, double* sin_x, double* cos_x);
double PortableSin(double x);
double PortableCos(double x);
// The angle of (x, y) in (-pi, pi], with the C library's signs and quadrants for zeros and
// infinities.
double PortableAtan2(double y, double x);
double PortableLog(double x);  // natural logarithm; NaN below 0, -inf at 0
double PortableAsinh(double x);
double PortableHypot(double x, double y);  // sqrt(x^2 + y^2) without overflow or underflow

}  // namespace tolven::platform
