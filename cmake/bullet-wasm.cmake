# The rigid-body library for the WebAssembly build of the debris world, built from Debian's source
# package (tools/bullet-source.sh unpacks it; `make wasm-core` runs it) with our toolchain file.
# Defines rangeday_bullet: the headers and the three static libraries the debris world needs.
#
# The native build links Debian's binary package built from the same sources, so the options
# that change results are Debian's: single precision (libbullet-dev's bullet.pc names the float
# libraries; the double ones carry a suffix) and no BT_THREADSAFE. Everything else is left out.
# The library compiles without exceptions and without a warning under clang's default warnings,
# so its build needs no flags of its own; a separate build keeps our warning flags off it.
set(RANGEDAY_BULLET_SOURCE "${PROJECT_SOURCE_DIR}/build/third-party/bullet-3.24" CACHE PATH
    "The unpacked source package of the rigid-body library (tools/bullet-source.sh)")
if(NOT EXISTS "${RANGEDAY_BULLET_SOURCE}/src/btBulletDynamicsCommon.h")
  message(FATAL_ERROR "The WebAssembly debris world needs the rigid-body library's sources in "
    "${RANGEDAY_BULLET_SOURCE}: run tools/bullet-source.sh (make wasm-core does)")
endif()

include(ExternalProject)
set(bullet_build "${CMAKE_BINARY_DIR}/third-party/bullet")
# In link order.
set(bullet_libraries BulletDynamics BulletCollision LinearMath)
set(bullet_archives "")
foreach(library IN LISTS bullet_libraries)
  list(APPEND bullet_archives "${bullet_build}/src/${library}/lib${library}.a")
endforeach()

ExternalProject_Add(bullet_wasm
  SOURCE_DIR "${RANGEDAY_BULLET_SOURCE}"
  BINARY_DIR "${bullet_build}"
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DUSE_DOUBLE_PRECISION=OFF
    -DBULLET2_MULTITHREADING=OFF
    -DBUILD_SHARED_LIBS=OFF
    -DBUILD_BULLET3=OFF
    -DBUILD_EXTRAS=OFF
    -DBUILD_BULLET2_DEMOS=OFF
    -DBUILD_OPENGL3_DEMOS=OFF
    -DBUILD_CPU_DEMOS=OFF
    -DBUILD_UNIT_TESTS=OFF
    -DBUILD_PYBULLET=OFF
    -DBUILD_ENET=OFF
    -DBUILD_CLSOCKET=OFF
    -DINSTALL_LIBS=OFF
    -DINSTALL_CMAKE_FILES=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${bullet_libraries}
  # Asks its own build each time, so that sources unpacked anew are built anew.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${bullet_archives}
  INSTALL_COMMAND ""
  LOG_CONFIGURE ON
  LOG_BUILD ON
  LOG_OUTPUT_ON_FAILURE ON)

add_library(rangeday_bullet INTERFACE)
target_include_directories(rangeday_bullet SYSTEM INTERFACE "${RANGEDAY_BULLET_SOURCE}/src")
target_link_libraries(rangeday_bullet INTERFACE ${bullet_archives})
add_dependencies(rangeday_bullet bullet_wasm)
