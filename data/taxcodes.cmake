# The tax-code database data.dll, generated from ssflbm.tsv by a small tool
# whenever the table changes. Part of the default build.
add_executable(mkssflbm ${CMAKE_CURRENT_LIST_DIR}/tools/mkssflbm.cpp)
target_link_libraries(mkssflbm PRIVATE Qt6::Core Qt6::Sql)

set(QM_TAXCODE_TABLE ${CMAKE_CURRENT_LIST_DIR}/ssflbm.tsv)
set(QM_TAXCODE_DB ${QM_DATA_OUTPUT_DIR}/data.dll)
add_custom_command(
  OUTPUT ${QM_TAXCODE_DB}
  COMMAND mkssflbm ${QM_TAXCODE_TABLE} ${QM_TAXCODE_DB}
  DEPENDS mkssflbm ${QM_TAXCODE_TABLE}
  COMMENT "Building the tax-code database data.dll"
  VERBATIM)
add_custom_target(taxcodes ALL DEPENDS ${QM_TAXCODE_DB})
