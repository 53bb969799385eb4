#include "plugins/biv/laryne_shape.h"

#include <cmath>

#include "plugins/biv/rw_dsp_object.h"

namespace biv {

Laryne_shape::Laryne_shape(RW_DSPObject* engine_) : engine(engine_)
{
    SetScale(1.0);
}

void Laryne_shape::SetScale(double x)
{
    // Formed in extended precision and truncated, so that a product a hair below a whole number
    // gives one section fewer. The maps hold 120 sections: a larger product is limited to them,
    // and a product that is no number or below 0 gives none.
    const long double product = static_cast<long double>(engine->GetOrder()) * static_cast<long double>(x);
    n = product >= 0.0L ? static_cast<int>(std::fmin(std::trunc(product), static_cast<long double>(kMaximumSections)))
                        : 0;
    const double inverse = 1.0 / x;
    for (int i = 0; i < n; ++i) {
        map[i] = i * inverse;
        multipliers[i] = x;
    }
    scale = x;
    engine->SetAreaMap(n, map, multipliers, x);
}

} // namespace biv
