// Conditional formatting rules as the project file keeps them: the sheet
// model's own type (formula/conditional_rule.h), named here beside the
// other sheet records. Its colours are the rule colours (sheetcore::Rgba,
// every component written as held), not the style records' RgbaColor.
#pragma once

#include "formula/conditional_rule.h"
#include "projectdef/model/sheet_records.h"

namespace projectdef {

using formula::ColorScaleEffect;
using formula::Condition;
using formula::ConditionalRule;
using formula::DataBarEffect;
using formula::IconSetEffect;
using formula::IconSetKind;
using formula::RuleColor;
using formula::RuleEffect;
using formula::ScaleStop;
using formula::SolidEffect;

}  // namespace projectdef
