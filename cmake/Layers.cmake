# SPDX-License-Identifier: MIT
# The project's libraries. Every target is named after its layer, so that
# the link graph shows the layers (tests/layout/check_links.sh reads it):
#   spredix_formats*, spredix_text*    formats/ and texts/
#   spredix_services*, spredix_variant_*  services/
#   spredix_platform_*                 platform/
#   spredix_steps_*, spredix_experiment_*  steps/
#   spredix_app_*, spredix_batch_*, spredix_options, spredix_png  app/

# The build variants: checked (SPREDIX_CHECKED=1) and fast (0).
set(SPREDIX_VARIANTS checked fast)

# spredix_layer(NAME SOURCES... [LINKS targets...]): a static library of the
# project, its headers found from the top of the tree.
function(spredix_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINKS")
  add_library(${name} STATIC ${arg_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_LINKS})
  spredix_warnings(${name})
endfunction()
