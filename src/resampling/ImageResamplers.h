#pragma once

#include <cstdint>
#include <memory>

#include "resampling/Interpolation.h"

namespace vantrel {

// Kernels of the separable engine, by resampler id (see CreateImageResampler).
// Their shape matters only on an axis that is enlarged.

// 1 on [-0.5, 0.5], both ends included; 0 elsewhere.
class TImageResamplerBox : public TFPBaseInterpolation {
 public:
  double KernelValue(double x) const override;
  double SupportRadius() const override;
};

// Triangle 1 - |x| on (-1, 1).
class TImageResamplerLinear : public TFPBaseInterpolation {
 public:
  double KernelValue(double x) const override;
  double SupportRadius() const override;
};

// Cubic B-spline, support 2.
class TImageResamplerSpline : public TFPBaseInterpolation {
 public:
  double KernelValue(double x) const override;
  double SupportRadius() const override;
};

// sinc(|x|) * WindowValue(|x|) inside Radius, 0 from Radius on.
class TWindowedSincKernel : public TFPBaseInterpolation {
 public:
  double KernelValue(double x) const override;
  double SupportRadius() const override;
  virtual double WindowValue(double x) const = 0;

  double Radius() const { return FRadius; }
  double InverseRadius() const { return FInverseRadius; }

  // 1 at exactly 0, else sin(pi t) / (pi t) with pi t rounded to double first.
  static double Sinc(double t);

 protected:
  explicit TWindowedSincKernel(double radius) : FRadius(radius), FInverseRadius(1 / radius) {}

 private:
  const double FRadius;
  const double FInverseRadius;
};

// Lanczos window sinc(x / 3) over radius 3.
class TImageResamplerLanczos : public TWindowedSincKernel {
 public:
  TImageResamplerLanczos() : TWindowedSincKernel(3.0) {}
  double WindowValue(double x) const override;
};

// Resampler id 0: every target pixel copies the nearest source pixel, the first and
// last target pixels of an axis taking the first and last source pixels. A target
// side of one pixel has no span to spread over; it takes the middle source pixel,
// (source side - 1) / 2 rounded with halves to even, so that a one-pixel row or
// column samples the centre of the image rather than an edge.
class TNearestSampleInterpolation : public TFPCustomInterpolation {
 public:
  void Execute(int x, int y, int width, int height) override;
};

// Resampler ids: 0 nearest sample, 1 box, 2 linear, 3 spline, 4 Mitchell-Netravali,
// 5 Lanczos (radius 3). The caller owns the result. Throws Exception
// "Unknown image resampler (%d)" for any other id.
std::unique_ptr<TFPCustomInterpolation> CreateImageResampler(int32_t id);

}  // namespace vantrel
