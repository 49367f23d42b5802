// Declarations of the native implementations behind the native table, one
// group per family. Each follows the calling convention of native.h.
#pragma once

#include "formula-vm/native.h"

#define VM_NATIVE(fn)                                                                            \
    void fn(vm::NativeResult& result, vm::Stack& stack, std::uint8_t argc, const vm::Program& program, \
            const vm::CellReader& reader)

namespace native_impl {

// Aggregates.
VM_NATIVE(sum);
VM_NATIVE(product);
VM_NATIVE(average);
VM_NATIVE(count);
VM_NATIVE(counta);
VM_NATIVE(max);
VM_NATIVE(min);

// Mathematics.
VM_NATIVE(abs);
VM_NATIVE(ceiling);
VM_NATIVE(exp);
VM_NATIVE(round_down);  // FLOOR, INT
VM_NATIVE(ln);
VM_NATIVE(log10);
VM_NATIVE(logsumexp);
VM_NATIVE(mod);
VM_NATIVE(power);
VM_NATIVE(rand);
VM_NATIVE(randbetween);
VM_NATIVE(round);
VM_NATIVE(sign);
VM_NATIVE(sqrt);
VM_NATIVE(trunc);

// Information.
VM_NATIVE(iferror);
VM_NATIVE(isblank);
VM_NATIVE(iserror);
VM_NATIVE(islogical);
VM_NATIVE(isnumber);
VM_NATIVE(istext);
VM_NATIVE(na);
VM_NATIVE(not_);

// Conditional aggregates.
VM_NATIVE(countif);
VM_NATIVE(sumif);
VM_NATIVE(averageif);
VM_NATIVE(countifs);
VM_NATIVE(sumifs);
VM_NATIVE(averageifs);
VM_NATIVE(maxifs);
VM_NATIVE(minifs);

// Lookups.
VM_NATIVE(choose);
VM_NATIVE(index);
VM_NATIVE(match);
VM_NATIVE(vlookup);
VM_NATIVE(hlookup);
VM_NATIVE(xlookup);

// Spreadsheet text (also under their STR. names).
VM_NATIVE(concat);  // CONCAT, CONCATENATE
VM_NATIVE(exact);
VM_NATIVE(left);
VM_NATIVE(right);
VM_NATIVE(mid);
VM_NATIVE(len);
VM_NATIVE(lower);
VM_NATIVE(upper);
VM_NATIVE(trim);        // TRIM, STR.SQUISH
VM_NATIVE(substitute);  // SUBSTITUTE, STR.REPLACE_ALL

// STR. text and regular expressions.
VM_NATIVE(str_contains);
VM_NATIVE(str_starts_with);
VM_NATIVE(str_ends_with);
VM_NATIVE(str_detect);
VM_NATIVE(str_extract);
VM_NATIVE(str_replace);
VM_NATIVE(str_replace_regex);
VM_NATIVE(str_sub);
VM_NATIVE(str_pad);
VM_NATIVE(str_title);
VM_NATIVE(str_trim);

// Dates.
VM_NATIVE(date);
VM_NATIVE(dateadd);
VM_NATIVE(datevalue);
VM_NATIVE(day);
VM_NATIVE(days);
VM_NATIVE(edate);
VM_NATIVE(eomonth);
VM_NATIVE(month);
VM_NATIVE(now);
VM_NATIVE(today);
VM_NATIVE(weekday);
VM_NATIVE(year);

}  // namespace native_impl
