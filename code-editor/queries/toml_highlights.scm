; The plot source editor's TOML: keys of pairs as properties, table and
; array-of-tables names as types, values by their kind. One capture a node,
; the first pattern that names it winning.
(comment) @comment

(pair (bare_key) @property)
(pair (quoted_key) @property)
(pair (dotted_key (bare_key) @property))
(pair (dotted_key (quoted_key) @property))
(inline_table (pair (bare_key) @property))

(table (bare_key) @type)
(table (quoted_key) @type)
(table (dotted_key (bare_key) @type))
(table_array_element (bare_key) @type)
(table_array_element (quoted_key) @type)
(table_array_element (dotted_key (bare_key) @type))

(string) @string
(boolean) @constant
[(integer) (float)] @number
[(offset_date_time) (local_date_time) (local_date) (local_time)] @string.special

"=" @operator
