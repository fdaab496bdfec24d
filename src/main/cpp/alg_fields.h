// The doubles of the real-time result algorithmTarget (alg_algorithm.h),
// listed once in the record's order, for the code that prints, compares or
// checks each of them (the trace, the conformance runner, the replay tool, the
// tests). The lists describe the record; they do not replace it: the struct
// stays as the header declares it, and the checks below hold the lists to it.
//
//   for (const alg::IndexField &f : alg::kIndexFields) print(f.name, r.*f.member);
//   for (const alg::EnergyField &f : alg::kEnergyFields) print(f.name, r.energy.*f.member);
//   double v[alg::kTargetValueCount]; alg::target_values(r, v);  // all nineteen, in order
#ifndef ALG_FIELDS_H
#define ALG_FIELDS_H

#include <cstddef>

#include "alg_algorithm.h"

// X(field) for each of the six indices, the doubles of algorithmTarget before
// energy, and for each of the thirteen energies of energyName.
// clang-format off
#define ALG_TARGET_INDICES(X) X(mindfullness) X(focus) X(emotion) X(stress) X(fatigue) X(relax)
#define ALG_TARGET_ENERGIES(X)                                                          \
    X(alphaRelative) X(betaRelative) X(thetaRelative) X(deltaRelative) X(gammaRelative) \
    X(alphaAbsolute) X(betaAbsolute) X(thetaAbsolute) X(deltaAbsolute) X(gammaAbsolute) \
    X(acBeta) X(hiBeta) X(lowBeta)
// clang-format on

namespace alg {

// A field's name as the record spells it, and the field.
struct IndexField {
    const char *name;
    double algorithmTarget::*member;
};
struct EnergyField {
    const char *name;
    double energyName::*member;
};

#define ALG_INDEX_FIELD(f) IndexField{#f, &algorithmTarget::f},
#define ALG_ENERGY_FIELD(f) EnergyField{#f, &energyName::f},
inline constexpr IndexField kIndexFields[] = {ALG_TARGET_INDICES(ALG_INDEX_FIELD)};
inline constexpr EnergyField kEnergyFields[] = {ALG_TARGET_ENERGIES(ALG_ENERGY_FIELD)};
#undef ALG_INDEX_FIELD
#undef ALG_ENERGY_FIELD

constexpr int kIndexFieldCount = static_cast<int>(sizeof kIndexFields / sizeof kIndexFields[0]);
constexpr int kEnergyFieldCount = static_cast<int>(sizeof kEnergyFields / sizeof kEnergyFields[0]);
constexpr int kTargetValueCount = kIndexFieldCount + kEnergyFieldCount;

// The lists hold every double of the record, each once, in the record's order:
// field i of each list lies i doubles from the start of its record.
namespace fields_check {
#define ALG_INDEX_OFFSET(f) offsetof(algorithmTarget, f),
#define ALG_ENERGY_OFFSET(f) offsetof(energyName, f),
constexpr std::size_t kIndexOffsets[] = {ALG_TARGET_INDICES(ALG_INDEX_OFFSET)};
constexpr std::size_t kEnergyOffsets[] = {ALG_TARGET_ENERGIES(ALG_ENERGY_OFFSET)};
#undef ALG_INDEX_OFFSET
#undef ALG_ENERGY_OFFSET
template <std::size_t N>
constexpr bool one_after_another(const std::size_t (&offsets)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (offsets[i] != i * sizeof(double)) return false;
    return true;
}
}  // namespace fields_check
static_assert(fields_check::one_after_another(fields_check::kIndexOffsets) &&
                  offsetof(algorithmTarget, energy) == kIndexFieldCount * sizeof(double),
              "the indices: the doubles before energy, in order");
static_assert(fields_check::one_after_another(fields_check::kEnergyOffsets) &&
                  sizeof(energyName) == kEnergyFieldCount * sizeof(double),
              "the energies: every double of energyName, in order");

// The nineteen doubles of r in the record's order: the indices, then the
// energies.
inline void target_values(const algorithmTarget &r, double (&out)[kTargetValueCount]) {
    int k = 0;
    for (const IndexField &f : kIndexFields) out[k++] = r.*f.member;
    for (const EnergyField &f : kEnergyFields) out[k++] = r.energy.*f.member;
}

}  // namespace alg

#endif
