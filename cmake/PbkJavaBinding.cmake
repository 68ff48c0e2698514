# Whether the Java binding (java/) is built, and with which JNI headers; included
# by the top-level CMakeLists.txt. It sets
#   PBK_WITH_JAVA      ON or OFF: java/ is added
#   PBK_JNI_INCLUDES   the folders of jni.h and jni_md.h (empty on Android: the
#                      NDK's sysroot has them)
#   PBK_ANNOTATIONS_JAR  the jar of the nullability annotations that the
#                      sources compile against (not on Android)
#   PBK_JAVA_TOOLS_DIR the folder into which scripts/install-deps unpacks the
#                      Java tools the system lacks, searched after the system's
#   PBK_JAVA_STATUS    one line saying whether the binding is built and, if not,
#                      why (an internal cache entry, which scripts/test prints)
#
# Nothing that the search finds, or fails to find, is written into the cache as
# if the user had chosen it: PBK_BUILD_JAVA stays AUTO and PBK_JNI_INCLUDE_DIRS
# empty unless the user sets them, and every configure searches anew. A JDK
# installed, or a JAVA_HOME set, after the first configure is found by the next.
#
# The search, on anything but Android: PBK_JNI_INCLUDE_DIRS when given (a cross
# build names the host JDK's folders there: jni.h is the same for every target,
# and jni_md.h for every Linux one); else CMake's FindJNI; else the JDK under
# JAVA_HOME; else the JDK of the javac on the PATH, found through its chain of
# symbolic links (/usr/bin/javac -> /etc/alternatives/javac -> <jdk>/bin/javac),
# for a JDK that FindJNI's list of places does not name. The binding is built
# only with the jar of org.jetbrains.annotations as well: the system's, else
# the one that scripts/install-deps unpacked into .deps/java/.

# A build folder configured before PBK_BUILD_JAVA took AUTO holds, as an option,
# the default that its first configure chose; that entry is dropped, so that the
# search decides again.
get_property(pbk_help CACHE PBK_BUILD_JAVA PROPERTY HELPSTRING)
if(pbk_help STREQUAL "Build the Java binding (jar and JNI glue)")
  unset(PBK_BUILD_JAVA CACHE)
endif()
unset(pbk_help)

# A value that the including project set before add_subdirectory becomes the
# cache entry's default (option() does the same for the PBK_BUILD_* switches).
set(pbk_default AUTO)
if(DEFINED PBK_BUILD_JAVA)
  set(pbk_default "${PBK_BUILD_JAVA}")
endif()
set(PBK_BUILD_JAVA "${pbk_default}" CACHE STRING
    "Build the Java binding (jar and JNI glue): AUTO (when a JDK with jni.h is found), ON or OFF")
set_property(CACHE PBK_BUILD_JAVA PROPERTY STRINGS AUTO ON OFF)
set(pbk_default "")
if(DEFINED PBK_JNI_INCLUDE_DIRS)
  set(pbk_default "${PBK_JNI_INCLUDE_DIRS}")
endif()
set(PBK_JNI_INCLUDE_DIRS "${pbk_default}" CACHE STRING
    "Folders of jni.h and jni_md.h, instead of searching for a JDK (empty: search)")
unset(pbk_default)

# pbk_jdk_headers(JDK OUT): OUT is JDK's include folders when they hold jni.h
# and the Linux jni_md.h, else empty.
function(pbk_jdk_headers jdk out)
  set(${out} "" PARENT_SCOPE)
  if(jdk AND EXISTS "${jdk}/include/jni.h" AND EXISTS "${jdk}/include/linux/jni_md.h")
    set(${out} "${jdk}/include;${jdk}/include/linux" PARENT_SCOPE)
  endif()
endfunction()

# pbk_jdk_of_javac(JAVAC OUT): OUT is the JDK whose bin/ holds the file that
# JAVAC names once every symbolic link on the way is resolved.
function(pbk_jdk_of_javac javac out)
  file(REAL_PATH "${javac}" real)
  get_filename_component(bin "${real}" DIRECTORY)
  get_filename_component(jdk "${bin}" DIRECTORY)
  set(${out} "${jdk}" PARENT_SCOPE)
endfunction()

string(TOUPPER "${PBK_BUILD_JAVA}" pbk_java_want)
if(pbk_java_want STREQUAL "AUTO" OR pbk_java_want STREQUAL "")
  set(pbk_java_want AUTO)
elseif(PBK_BUILD_JAVA)
  set(pbk_java_want ON)
else()
  set(pbk_java_want OFF)
endif()

get_filename_component(PBK_JAVA_TOOLS_DIR "${CMAKE_CURRENT_LIST_DIR}/../.deps/java" ABSOLUTE)
set(PBK_WITH_JAVA OFF)
set(PBK_JNI_INCLUDES "")
set(pbk_java_why "")
if(pbk_java_want STREQUAL "OFF")
  set(pbk_java_why "PBK_BUILD_JAVA is OFF")
elseif(ANDROID)
  # jni.h comes from the NDK's sysroot; the app's own build compiles the Java
  # sources, so only the glue is built here.
  set(PBK_JNI_INCLUDES ${PBK_JNI_INCLUDE_DIRS})
  set(PBK_WITH_JAVA ON)
  set(PBK_JAVA_STATUS "the JNI glue (Android: jni.h from the NDK's sysroot)")
else()
  find_package(Java 1.8 COMPONENTS Development QUIET)
  set(pbk_from "")
  if(PBK_JNI_INCLUDE_DIRS)
    set(PBK_JNI_INCLUDES ${PBK_JNI_INCLUDE_DIRS})
    set(pbk_from "PBK_JNI_INCLUDE_DIRS")
  else()
    find_package(JNI COMPONENTS JVM QUIET)
    if(JNI_FOUND)
      set(PBK_JNI_INCLUDES ${JNI_INCLUDE_DIRS})
      set(pbk_from "FindJNI")
    endif()
  endif()
  if(NOT PBK_JNI_INCLUDES)
    set(pbk_java_home "$ENV{JAVA_HOME}")
    if(JAVA_HOME)
      set(pbk_java_home "${JAVA_HOME}")
    endif()
    pbk_jdk_headers("${pbk_java_home}" PBK_JNI_INCLUDES)
    set(pbk_from "JAVA_HOME")
  endif()
  if(NOT PBK_JNI_INCLUDES)
    string(REPLACE ":" ";" pbk_path "$ENV{PATH}")
    foreach(pbk_dir IN LISTS pbk_path)
      if(pbk_dir AND EXISTS "${pbk_dir}/javac" AND NOT IS_DIRECTORY "${pbk_dir}/javac")
        pbk_jdk_of_javac("${pbk_dir}/javac" pbk_jdk)
        pbk_jdk_headers("${pbk_jdk}" PBK_JNI_INCLUDES)
        set(pbk_from "the javac on the PATH, ${pbk_dir}/javac")
        break()
      endif()
    endforeach()
  endif()

  # The nullability annotations of the public API (org.jetbrains.annotations, which
  # Kotlin reads): needed to compile the sources and their Javadoc, never at run time.
  # javac runs on the build machine, so a cross build looks for the jar there too
  # (find_jar would look in the target's root only).
  if(PBK_JNI_INCLUDES AND Java_JAVAC_EXECUTABLE AND Java_JAR_EXECUTABLE)
    find_file(PBK_ANNOTATIONS_JAR NAMES org.jetbrains.annotations-java8.jar
      PATHS /usr/share/java /usr/local/share/java ${Java_JAR_PATHS}
        "${PBK_JAVA_TOOLS_DIR}/usr/share/java"
      NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
      DOC "The jar of org.jetbrains.annotations (Java 8), for compiling the Java binding")
  endif()

  if(NOT PBK_JNI_INCLUDES)
    set(pbk_java_why "no JDK with jni.h found (FindJNI, JAVA_HOME, the javac on the PATH)")
  elseif(NOT Java_JAVAC_EXECUTABLE OR NOT Java_JAR_EXECUTABLE)
    set(pbk_java_why "jni.h found (${pbk_from}) but no javac and jar to build the jar with")
  elseif(NOT PBK_ANNOTATIONS_JAR)
    string(CONCAT pbk_java_why "no jar of org.jetbrains.annotations, which the sources "
      "compile against (Debian package libjetbrains-annotations-java, which "
      "scripts/install-deps unpacks into .deps/java; or name the jar in PBK_ANNOTATIONS_JAR)")
  else()
    set(PBK_WITH_JAVA ON)
    string(REPLACE ";" " " pbk_dirs "${PBK_JNI_INCLUDES}")
    set(PBK_JAVA_STATUS "built (jni.h from ${pbk_from}: ${pbk_dirs}; javac ${Java_JAVAC_EXECUTABLE})")
  endif()
endif()

if(NOT PBK_WITH_JAVA)
  if(pbk_java_want STREQUAL "ON")
    if(PBK_JNI_INCLUDES AND Java_JAVAC_EXECUTABLE AND Java_JAR_EXECUTABLE)
      message(FATAL_ERROR "PBK_BUILD_JAVA is ON but ${pbk_java_why}, or configure with "
                          "-DPBK_BUILD_JAVA=OFF")
    endif()
    message(FATAL_ERROR "PBK_BUILD_JAVA is ON but ${pbk_java_why}: install a JDK, or set "
                        "JAVA_HOME or PBK_JNI_INCLUDE_DIRS, or configure with -DPBK_BUILD_JAVA=OFF")
  endif()
  set(PBK_JAVA_STATUS "not built: ${pbk_java_why}")
endif()
message(STATUS "Java binding: ${PBK_JAVA_STATUS}")
set(PBK_JAVA_STATUS "${PBK_JAVA_STATUS}" CACHE INTERNAL "Whether the Java binding is built, and if not why")
