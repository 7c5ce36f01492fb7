#!/usr/bin/env bash
# The logic libraries are built without Qt; this catches a Qt include in them
# even where a system include path would happen to resolve it.
set -u
src="$1"
bad=$(grep -rnE '#\s*include\s*[<"](Q[A-Za-z]|qt6/|Qt[A-Z])' \
  "$src"/base "$src"/config "$src"/acquisition "$src"/recording "$src"/analysis "$src"/display --include='*.h' --include='*.cpp' \
  | grep -v '/ui/' || true)
if [ -n "$bad" ]; then
  echo "Qt include in a logic folder:"
  echo "$bad"
  exit 1
fi
