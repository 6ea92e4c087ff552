#!/bin/sh
# The scripts, tests and server run on Debian 12's Node (18.x): none of
# them may use what only later Node versions have. Prints every use found
# of the ones most easily reached for, and fails.
top=${1:?usage: node18_apis.sh SOURCE_DIR}
cd "$top" || exit 1
found=$(git ls-files '*.mjs' '*.js' '*.cjs' 2>/dev/null | grep -v '^web/public/vendor/' |
        xargs grep -nE 'import\.meta\.(dirname|filename)|\.(toSorted|toReversed|toSpliced)\(|Object\.groupBy|Map\.groupBy|Promise\.withResolvers|Array\.fromAsync|process\.getBuiltinModule|--experimental-|readdirSync\([^)]*recursive' 2>/dev/null |
        grep -v '^tests/layers/')
if [ -n "$found" ]; then
    echo "APIs that Debian 12's Node 18 lacks:"
    echo "$found"
    exit 1
fi
exit 0
