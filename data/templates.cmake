# The two list templates, 开票清单模板.xlsx and 开票清单模板.xls, generated
# from template-columns.tsv. The generator links libxlsxwriter and the
# program's own .xls writer, but not QuaZip: QuaZip's minizip functions
# would stand in for the ones libxlsxwriter needs.
add_executable(mktemplates
  ${CMAKE_CURRENT_LIST_DIR}/tools/mktemplates.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/xlswriter.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/savefile.cpp)
target_include_directories(mktemplates PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(mktemplates PRIVATE Qt6::Core PkgConfig::XLSXWRITER PkgConfig::GSF)

set(QM_TEMPLATE_COLUMNS ${CMAKE_CURRENT_LIST_DIR}/template-columns.tsv)
set(QM_TEMPLATE_XLSX "${QM_DATA_OUTPUT_DIR}/开票清单模板.xlsx")
set(QM_TEMPLATE_XLS "${QM_DATA_OUTPUT_DIR}/开票清单模板.xls")
add_custom_command(
  OUTPUT ${QM_TEMPLATE_XLSX} ${QM_TEMPLATE_XLS}
  COMMAND mktemplates ${QM_TEMPLATE_COLUMNS} ${QM_TEMPLATE_XLSX} ${QM_TEMPLATE_XLS}
  DEPENDS mktemplates ${QM_TEMPLATE_COLUMNS}
  COMMENT "Building the list templates"
  VERBATIM)
add_custom_target(templates ALL DEPENDS ${QM_TEMPLATE_XLSX} ${QM_TEMPLATE_XLS})
