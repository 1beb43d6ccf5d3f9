# The engine as an installable package. `cmake --install <build> --prefix <P>` puts
#   P/include/tarvo/<folder>/*.h           the public headers listed below
#   P/include/tarvo/gif/Version.h          generated: tarvo::TarvoVersion
#   P/lib/libtarvo_*.a                     the six engine libraries
#   P/lib/cmake/TarvoGIF/                  find_package(TarvoGIF CONFIG): TarvoGIF::<name>
#   P/lib/pkgconfig/tarvo-gif.pc
# The user interface (platform/ui), the program, the tools and the tests stay out: they use the engine,
# they are not part of it. examples/check_package.sh builds examples/ against such a prefix.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TARVO_INCLUDE_INSTALL_DIR ${CMAKE_INSTALL_INCLUDEDIR}/tarvo)
set(TARVO_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TarvoGIF)

# The version for code: #include "gif/Version.h", tarvo::TarvoVersion.
set(TARVO_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(cmake/Version.h.in ${TARVO_GENERATED_DIR}/gif/Version.h @ONLY)
target_include_directories(tarvo_gif PUBLIC $<BUILD_INTERFACE:${TARVO_GENERATED_DIR}>)

# The libraries, each above the ones before it, and their names in the package (TarvoGIF::<name>).
set(TARVO_PACKAGE_TARGETS
  tarvo_platform_core tarvo_platform_graphics tarvo_gif tarvo_gif_render tarvo_gif_make tarvo_gif_session)
set(TARVO_PACKAGE_NAMES platform_core platform_graphics gif render make session)
# pkg-config links in the reverse order: a library before those it uses.
set(TARVO_PKGCONFIG_LIBS "")
foreach(target package_name IN ZIP_LISTS TARVO_PACKAGE_TARGETS TARVO_PACKAGE_NAMES)
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${package_name})
  # The headers are C++20; a program that includes them must be too.
  target_compile_features(${target} PUBLIC cxx_std_20)
  string(PREPEND TARVO_PKGCONFIG_LIBS " -l${target}")
endforeach()

install(TARGETS ${TARVO_PACKAGE_TARGETS} EXPORT TarvoGIFTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The public headers: what a program includes, and every header they include. The stages' own headers (the
# LZW coders, the optimiser's steps, the codecs) stay in the source tree. examples/check_package.sh compiles
# each installed header on its own, so a public header that includes one missing here fails there.
set(TARVO_PUBLIC_HEADERS
  gif/ColorMap.h gif/Engine.h gif/Extensions.h gif/Format.h gif/GIFException.h gif/GIFImage.h gif/Messages.h
  gif/PainterControl.h gif/PictureImporter.h gif/Renderer.h
  gif/make/AnimationMaker.h gif/make/ColorReduction.h gif/make/Optimize.h gif/make/Palettes.h
  gif/render/FrameBitmap.h gif/render/FrameComposer.h gif/render/FrameDrawing.h gif/render/PaintedFrames.h
  gif/render/Painter.h
  gif/session/EngineSession.h
  platform/core/ApplicationError.h platform/core/Event.h platform/core/Exceptions.h platform/core/Object.h
  platform/core/OutputFileStream.h platform/core/Streams.h platform/core/Thread.h platform/core/ThreadList.h
  platform/graphics/Bitmap.h platform/graphics/Canvas.h platform/graphics/Graphic.h platform/graphics/Palette.h
  platform/graphics/Persistent.h platform/graphics/PictureFiles.h platform/graphics/PictureMemory.h
  platform/graphics/PictureSequence.h
  platform/graphics/Types.h)
foreach(header IN LISTS TARVO_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${header} DESTINATION ${TARVO_INCLUDE_INSTALL_DIR}/${folder})
endforeach()
install(FILES ${TARVO_GENERATED_DIR}/gif/Version.h DESTINATION ${TARVO_INCLUDE_INSTALL_DIR}/gif)

install(EXPORT TarvoGIFTargets NAMESPACE TarvoGIF:: DESTINATION ${TARVO_CMAKE_INSTALL_DIR})
configure_package_config_file(cmake/TarvoGIFConfig.cmake.in ${CMAKE_BINARY_DIR}/TarvoGIFConfig.cmake
  INSTALL_DESTINATION ${TARVO_CMAKE_INSTALL_DIR})
# Before 1.0 a minor release may change the interface, so 0.14.x answers only a request for 0.14.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/TarvoGIFConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/TarvoGIFConfig.cmake ${CMAKE_BINARY_DIR}/TarvoGIFConfigVersion.cmake
  DESTINATION ${TARVO_CMAKE_INSTALL_DIR})

# The prefix is found from where the file lies, so that --prefix at install time (or moving the tree) holds.
file(RELATIVE_PATH TARVO_PKGCONFIG_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TARVO_PKGCONFIG_TO_PREFIX ${TARVO_PKGCONFIG_TO_PREFIX})
configure_file(cmake/tarvo-gif.pc.in ${CMAKE_BINARY_DIR}/tarvo-gif.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tarvo-gif.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
