# Shared build settings for the Qt parts of Corvalis.

function(corvalis_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  set_property(GLOBAL APPEND PROPERTY CORVALIS_TARGETS ${target})
endfunction()

# A test declares its test class in its own .cpp and includes "<name>.moc".
# Qt's automatic moc would hand moc every include folder of the target, and
# moc would read each project and system header the file includes: seconds a
# test, for classes that need none of them. Here moc reads the file with
# Qt's own headers only (for Qt's conditionals and macros); a name moc cannot
# resolve is only a name to it.
set(_corvalis_moc_predefs ${CMAKE_BINARY_DIR}/corvalis_moc_predefs.h)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dM -E -x c++ /dev/null
  OUTPUT_FILE ${_corvalis_moc_predefs} RESULT_VARIABLE _predefs_rc)
if(NOT _predefs_rc EQUAL 0)
  message(FATAL_ERROR "the compiler's predefined macros could not be read for moc")
endif()

function(_corvalis_test_moc target)
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  set(mocdir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  set(qtincludes)
  foreach(m Core Test Gui Widgets Sql)
    if(TARGET Qt6::${m})
      get_target_property(dirs Qt6::${m} INTERFACE_INCLUDE_DIRECTORIES)
      foreach(d IN LISTS dirs)
        list(APPEND qtincludes -I${d})
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES qtincludes)
  foreach(src IN LISTS ARGN)
    get_filename_component(path ${src} ABSOLUTE)
    file(STRINGS ${path} declares REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
    if(NOT declares)
      continue()
    endif()
    get_filename_component(stem ${path} NAME_WLE)
    get_filename_component(ext ${path} LAST_EXT)
    if(ext STREQUAL ".cpp")
      # The source includes "<stem>.moc" itself; listed here so that it is
      # made before the target's objects are compiled.
      set(out ${mocdir}/${stem}.moc)
      set_source_files_properties(${out} PROPERTIES HEADER_FILE_ONLY ON)
    else()
      set(out ${mocdir}/moc_${stem}.cpp)
    endif()
    target_sources(${target} PRIVATE ${out})
    add_custom_command(OUTPUT ${out}
      COMMAND Qt6::moc --include ${_corvalis_moc_predefs} ${qtincludes} ${path} -o ${out}
      DEPENDS ${path} Qt6::moc
      COMMENT "moc ${stem}"
      VERBATIM)
  endforeach()
  target_include_directories(${target} PRIVATE ${mocdir})
endfunction()

# A Qt Test executable registered with CTest. Each test gets a fresh program
# folder and per-user settings folder through TestEnv. Tests that touch a
# store database say DB: they run again on PostgreSQL (label "db").
function(corvalis_add_test name)
  cmake_parse_arguments(T "DB" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  _corvalis_test_moc(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test corvalis_testsupport ${T_LIBS})
  corvalis_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
    TIMEOUT 600)
  if(T_DB)
    set_tests_properties(${name} PROPERTIES LABELS db)
  endif()
endfunction()

# Qt's headers are most of a file's compile time. They are precompiled once
# for each kind of target (library or program, with or without widgets) and
# every project target reuses one of the four, chosen by what it links.
set(CORVALIS_PCH_CORE
  <QtCore/QtCore> <QtSql/QSqlDatabase> <QtSql/QSqlError> <QtSql/QSqlQuery> <QtSql/QSqlRecord>)
set(CORVALIS_PCH_WIDGETS ${CORVALIS_PCH_CORE}
  <QtGui/QAction> <QtGui/QCloseEvent> <QtGui/QFontMetrics> <QtGui/QKeyEvent> <QtGui/QPainter>
  <QtWidgets/QApplication> <QtWidgets/QCheckBox> <QtWidgets/QComboBox>
  <QtWidgets/QDateEdit> <QtWidgets/QDateTimeEdit> <QtWidgets/QDialog> <QtWidgets/QFormLayout>
  <QtWidgets/QFrame> <QtWidgets/QGridLayout> <QtWidgets/QGroupBox> <QtWidgets/QHBoxLayout>
  <QtWidgets/QHeaderView> <QtWidgets/QLabel> <QtWidgets/QLineEdit> <QtWidgets/QListWidget>
  <QtWidgets/QMdiArea> <QtWidgets/QMdiSubWindow> <QtWidgets/QMenu> <QtWidgets/QMessageBox>
  <QtWidgets/QProgressBar> <QtWidgets/QPushButton> <QtWidgets/QRadioButton> <QtWidgets/QStatusBar>
  <QtWidgets/QTabWidget> <QtWidgets/QTableWidget> <QtWidgets/QToolBar> <QtWidgets/QTreeWidget>
  <QtWidgets/QVBoxLayout> <QtWidgets/QWidget>)

set(_pch_dir ${CMAKE_BINARY_DIR}/pch)
file(WRITE ${_pch_dir}/empty.cpp "// The precompiled headers' own translation unit.\n")
file(WRITE ${_pch_dir}/main.cpp "int main() { return 0; }\n")
add_library(corvalis_pch_lib_core SHARED ${_pch_dir}/empty.cpp)
target_link_libraries(corvalis_pch_lib_core PRIVATE Qt6::Core Qt6::Sql)
target_precompile_headers(corvalis_pch_lib_core PRIVATE ${CORVALIS_PCH_CORE})
add_library(corvalis_pch_lib_widgets SHARED ${_pch_dir}/empty.cpp)
target_link_libraries(corvalis_pch_lib_widgets PRIVATE Qt6::Widgets Qt6::Sql)
target_precompile_headers(corvalis_pch_lib_widgets PRIVATE ${CORVALIS_PCH_WIDGETS})
add_executable(corvalis_pch_exe_core ${_pch_dir}/main.cpp)
target_link_libraries(corvalis_pch_exe_core PRIVATE Qt6::Core Qt6::Sql)
target_precompile_headers(corvalis_pch_exe_core PRIVATE ${CORVALIS_PCH_CORE})
add_executable(corvalis_pch_exe_widgets ${_pch_dir}/main.cpp)
target_link_libraries(corvalis_pch_exe_widgets PRIVATE Qt6::Widgets Qt6::Sql)
target_precompile_headers(corvalis_pch_exe_widgets PRIVATE ${CORVALIS_PCH_WIDGETS})
foreach(t corvalis_pch_lib_core corvalis_pch_lib_widgets corvalis_pch_exe_core corvalis_pch_exe_widgets)
  set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL ON DEFINE_SYMBOL "" AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
endforeach()

# Which of Qt's widgets and SQL modules `target` links, directly or through
# what it links: sets `<out>_widgets` and `<out>_sql`.
function(_corvalis_qt_links target out)
  set(todo ${target})
  set(seen)
  set(widgets FALSE)
  set(sql FALSE)
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(t STREQUAL "Qt6::Widgets")
      set(widgets TRUE)
    elseif(t STREQUAL "Qt6::Sql")
      set(sql TRUE)
    endif()
    get_target_property(imported ${t} IMPORTED)
    get_target_property(type ${t} TYPE)
    if(imported OR type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(deps ${t} LINK_LIBRARIES)
    endif()
    foreach(d IN LISTS deps)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" d "${d}")
      if(TARGET ${d})
        list(APPEND todo ${d})
      endif()
    endforeach()
  endwhile()
  set(${out}_widgets ${widgets} PARENT_SCOPE)
  set(${out}_sql ${sql} PARENT_SCOPE)
endfunction()

# Files compiled on their own, outside their library's batches: each keeps
# file-local names that another file of its library also uses (a clash is a
# compile error, or an overload that could silently be taken for another).
set(CORVALIS_UNITY_ALONE
  admin/frmSetSysInfo.cpp
  admin/server/OperLogServer.cpp
  admin/server/SettingsServer.cpp
  branch/FrmFdTh.cpp
  branch/FrmFdTrans.cpp
  branch/server/AcTransProcedures.cpp
  branch/server/ReturnProcedures.cpp
  drugs/FrmDeductMedi.cpp
  drugs/FrmSetTjMedi.cpp
  drugs/frmAddFactoryInfo.cpp
  drugs/frmAddGroupMedi.cpp
  drugs/frmClass.cpp
  drugs/frmMedi.cpp
  drugs/frmMediInfo.cpp
  drugs/server/GroupMediServer.cpp
  exchange/FrmFdQhReport.cpp
  exchange/FrmFdStock.cpp
  exchange/FrmFdTransBd.cpp
  exchange/FrmFdTransInput.cpp
  exchange/FrmFdWpsMedi.cpp
  exchange/FrmFdZxMedi.cpp
  exchange/Frm_Accept.cpp
  exchange/server/FdQhReportServer.cpp
  exchange/server/FdReportViews.cpp
  exchange/server/FdWpsMediServer.cpp
  partners/FrmAddHyinfo.cpp
  partners/FrmBatchTj.cpp
  partners/FrmMediPrice.cpp
  partners/FrmStockLimitM.cpp
  partners/frmAddClient.cpp
  partners/frmAddGHJInfo.cpp
  partners/frmAddPayMode.cpp
  platform/receiptprinter/mod76PosPrint.cpp
  printlayout/FrmRptSetup.cpp
  purchasing/Form3.cpp
  purchasing/FrmGHSJkByMedi.cpp
  purchasing/FrmGhsSearchPrice.cpp
  purchasing/frmJH.cpp
  purchasing/frmJK.cpp
  purchasing/frmTH.cpp
  purchasing/server/ReturnPrints.cpp
  purchasing/server/SettlePrints.cpp
  reports/FrmRptFormDetail.cpp
  reports/FrmRptTransform.cpp
  reports/RptFormDetailPrint.cpp
  reports/StockKindsPrint.cpp
  reports/StockSaleKindsPrint.cpp
  reports/frmAnalyGain.cpp
  reports/server/LossKindsServer.cpp
  reports/server/ProfitKindsServer.cpp
  reports/server/PurchaseKindsServer.cpp
  reports/server/StockKindsServer.cpp
  reports/server/StockSaleKindsServer.cpp
  reports/server/WholesaleKindsServer.cpp
  retail/Frm_SaleTotal.cpp
  retail/RetailBrowsers.cpp
  retail/SaleTHPrint.cpp
  retail/SettleFrame.cpp
  retail/frmSaleForm.cpp
  retail/frmSaleTHForm.cpp
  retail/server/RetailReturnProcedures.cpp
  retail/server/RetailSale.cpp
  stock/FrmBillDel.cpp
  stock/FrmMediCostPriceModify.cpp
  stock/FrmRight.cpp
  stock/FrmSearchMedi.cpp
  stock/FrmStockToStock.cpp
  stock/Frm_BrowPD.cpp
  stock/PdPrint.cpp
  stock/TransferPrint.cpp
  stock/frmAddStockInit.cpp
  stock/frmDQMediAssign.cpp
  stock/frmInitStock.cpp
  stock/frmPDForm.cpp
  stock/frmTransForm.cpp
  stock/server/CorrectionServer.cpp
  stock/server/CostPriceServer.cpp
  stock/server/LossServer.cpp
  stock/server/StockBillsSchema.cpp
  stock/server/StocktakingServer.cpp
  stock/server/TransferSchema.cpp
  wholesale/FrmBSJkByMedi.cpp
  wholesale/FrmZpZc.cpp
  wholesale/SalePrint.cpp
  wholesale/frmBSJKForm.cpp
  wholesale/frmBSOrderForm.cpp
  wholesale/server/GiftProcedures.cpp
  wholesale/server/ReturnBill.cpp
)

# A target whose headers declare no Qt object gets an empty
# mocs_compilation.cpp (its sources include their own moc files): loading the
# precompiled headers for it would cost seconds for nothing.
function(_corvalis_skip_empty_mocs t)
  get_target_property(automoc ${t} AUTOMOC)
  if(NOT automoc)
    return()
  endif()
  get_target_property(dir ${t} SOURCE_DIR)
  get_target_property(sources ${t} SOURCES)
  foreach(src IN LISTS sources)
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${dir})
    get_filename_component(stem ${path} NAME_WLE)
    get_filename_component(folder ${path} DIRECTORY)
    foreach(h ${folder}/${stem}.h ${folder}/${stem}.hpp)
      if(EXISTS ${h})
        file(STRINGS ${h} hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(hits)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  get_target_property(bdir ${t} BINARY_DIR)
  set_source_files_properties(${bdir}/${t}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${t}
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# Called once at the end of the top-level list: every target that
# corvalis_warnings saw reuses the precompiled headers of its kind. Targets
# built with a sanitizer, or without Qt's SQL module, compile on their own.
function(corvalis_apply_pch)
  get_property(targets GLOBAL PROPERTY CORVALIS_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(opts ${t} COMPILE_OPTIONS)
    if(opts AND opts MATCHES "-fsanitize")
      continue()
    endif()
    # The precompiled headers are only taken by a target that defines at
    # least the macros they were made with (the Qt modules' own).
    _corvalis_qt_links(${t} qt)
    if(NOT qt_sql)
      continue()
    endif()
    if(type STREQUAL "EXECUTABLE")
      set(owner corvalis_pch_exe_)
    else()
      set(owner corvalis_pch_lib_)
    endif()
    if(qt_widgets)
      string(APPEND owner widgets)
    else()
      string(APPEND owner core)
    endif()
    set_target_properties(${t} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${owner})
    _corvalis_skip_empty_mocs(${t})
    # A library's files are compiled a few at a time, so the templates and
    # headers they share are compiled once per batch, not once per file.
    # A program (a test, a benchmark, a main()) is compiled for speed of
    # building: the work it times or runs is in the libraries.
    if(type STREQUAL "EXECUTABLE")
      target_compile_options(${t} PRIVATE -O0)
    else()
      set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
      get_target_property(dir ${t} SOURCE_DIR)
      get_target_property(sources ${t} SOURCES)
      foreach(src IN LISTS sources)
        get_filename_component(path ${src} ABSOLUTE BASE_DIR ${dir})
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${path})
        if(rel IN_LIST CORVALIS_UNITY_ALONE)
          set_source_files_properties(${path} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(owner corvalis_pch_exe_core corvalis_pch_exe_widgets)
    target_compile_options(${owner} PRIVATE -O0)
  endforeach()
endfunction()
