// The Boost.Math error policy of the statistics code: no special function
// throws or writes to errno. A domain error comes back as NaN, a pole or an
// overflow as an infinity, an underflow or denormal as the small value
// itself, and a series that does not converge as its last estimate; the
// callers check their parameters before they call.
#pragma once

#include <boost/math/policies/policy.hpp>

namespace analytics {

using MathPolicy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::pole_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::denorm_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
    boost::math::policies::rounding_error<boost::math::policies::ignore_error>,
    boost::math::policies::indeterminate_result_error<boost::math::policies::ignore_error>>;

}  // namespace analytics
