#!/usr/bin/env bash
# The widget kit takes every colour from the theme: no kit file under app/ui/shared/views/ writes a colour
# literal (a hex colour, numeric QColor/qRgb values, Qt's named colours). The error surfaces in errors/ are
# the exception: they must keep working when the theme itself is broken, so they may not include the theme
# at all. Prints each offending line and fails when there is one.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KIT="$ROOT/app/ui/shared/views"

colour_literal='(#[0-9A-Fa-f]{6}([0-9A-Fa-f]{2})?\b'
colour_literal+='|QColor[[:space:]]*[({][[:space:]]*([0-9"]|u"|QString|QLatin1|Qt::)'
colour_literal+='|QColor::from(Rgb|Rgba|RgbF|Rgba64|Hsl|HslF|Hsv|HsvF|Cmyk|CmykF)[[:space:]]*\([[:space:]]*[0-9]'
colour_literal+='|QColor::fromString|QColorConstants::'
colour_literal+='|qRgba?[[:space:]]*\([[:space:]]*[0-9]'
colour_literal+='|Qt::(white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|darkMagenta|yellow|darkYellow|gray|darkGray|lightGray|transparent|color0|color1)\b)'

failed=0
if found=$(grep -rnE --include='*.h' --include='*.cpp' "$colour_literal" "$KIT" --exclude-dir=errors); then
  echo "Colour literals in the widget kit (take them from ThemeHelpers):"
  echo "$found"
  failed=1
fi
if found=$(grep -rnE --include='*.h' --include='*.cpp' '#include[[:space:]]*"app/ui/shared/theme/' "$KIT/errors"); then
  echo "The error surfaces must not depend on the theme:"
  echo "$found"
  failed=1
fi
exit "$failed"
