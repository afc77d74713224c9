# Lays out the GNOME Shell extension in the form one range of Shells loads, from its one source
# (keyglide@keyglide.app/, written as modules):
#   cmake -DSOURCE=… -DFORM=esm|legacy -DICON=feather.svg -DOUTPUT=… -P make_form.cmake
# esm: Shell 45 and later, the scripts as written. legacy: Shell 43 and 44, which load scripts
# through `imports`: every import and export line is rewritten, and a line of either kind that this
# file does not know stops the build, so that the two forms cannot drift apart. Both get
# metadata.json with the Shell versions of their own range, and the top bar's icon.

cmake_minimum_required(VERSION 3.25)
foreach(var SOURCE FORM ICON OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "make_form.cmake: ${var} is not set")
    endif()
endforeach()
if(NOT FORM STREQUAL "esm" AND NOT FORM STREQUAL "legacy")
    message(FATAL_ERROR "make_form.cmake: FORM is esm or legacy, not ${FORM}")
endif()
set(firstModuleShell 45)

# metadata.json: the versions of the form's range.
file(READ "${SOURCE}/metadata.json" meta)
string(JSON count LENGTH "${meta}" shell-version)
set(versions "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON version GET "${meta}" shell-version ${i})
    string(REGEX MATCH "^[0-9]+" major "${version}")
    if(major STREQUAL "")
        message(FATAL_ERROR "make_form.cmake: no Shell version: ${version}")
    endif()
    if((FORM STREQUAL "esm" AND major GREATER_EQUAL firstModuleShell) OR
       (FORM STREQUAL "legacy" AND major LESS firstModuleShell))
        if(versions STREQUAL "")
            set(versions "\"${version}\"")
        else()
            string(APPEND versions ", \"${version}\"")
        endif()
    endif()
endforeach()
if(versions STREQUAL "")
    message(FATAL_ERROR "make_form.cmake: metadata.json names no Shell for the ${FORM} form")
endif()
string(JSON meta SET "${meta}" shell-version "[${versions}]")

# The Shell's own modules by their place in the legacy `imports` tree.
function(legacy_path url out)
    string(REGEX REPLACE "^resource:///org/gnome/shell/" "" path "${url}")
    string(REGEX REPLACE "\\.js$" "" path "${path}")
    string(REPLACE "/" "." path "${path}")
    set(${out} "imports.${path}" PARENT_SCOPE)
endfunction()

function(to_legacy file text out)
    # gi:// imports become one line of the `imports.gi` namespace.
    string(REGEX MATCHALL "\nimport [A-Za-z0-9_]+ from 'gi://[A-Za-z0-9_]+'" gi "\n${text}")
    set(names "")
    set(first TRUE)
    foreach(line ${gi})
        string(REGEX MATCH "import ([A-Za-z0-9_]+) from 'gi://([A-Za-z0-9_]+)'" found "${line}")
        if(NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
            message(FATAL_ERROR "make_form.cmake: ${file}: a library imported under another name: ${line}")
        endif()
        list(APPEND names "${CMAKE_MATCH_1}")
        if(first)
            string(REPLACE "${found};\n" "@GI@\n" text "${text}")
            set(first FALSE)
        else()
            string(REPLACE "${found};\n" "" text "${text}")
        endif()
    endforeach()
    if(names)
        list(JOIN names ", " joined)
        string(REPLACE "@GI@\n" "const {${joined}} = imports.gi;\n" text "${text}")
    endif()

    # The Shell's modules.
    string(REGEX MATCHALL "import \\* as [A-Za-z0-9_]+ from 'resource:///org/gnome/shell/[A-Za-z0-9_/]+\\.js'"
           shellModules "${text}")
    foreach(line ${shellModules})
        string(REGEX MATCH "import \\* as ([A-Za-z0-9_]+) from '([^']+)'" found "${line}")
        set(name "${CMAKE_MATCH_1}")
        legacy_path("${CMAKE_MATCH_2}" path)
        string(REPLACE "${line};" "const ${name} = ${path};" text "${text}")
    endforeach()

    # The base class of the extension: what the module form's Extension gives a subclass.
    set(extensionImport "import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';")
    set(extensionShim
        "// What the module form's Extension gives its subclass: the Shell's extension object hands it over.\nclass Extension {\n    constructor(extension) {\n        this.metadata = extension.metadata;\n        this.uuid = extension.uuid;\n        this.path = extension.path;\n    }\n}")
    string(REPLACE "${extensionImport}" "${extensionShim}" text "${text}")

    # The extension's own files.
    string(REGEX MATCHALL "import {[A-Za-z0-9_, ]+} from '\\./[A-Za-z0-9_]+\\.js'" ownModules "${text}")
    foreach(line ${ownModules})
        string(REGEX MATCH "import ({[A-Za-z0-9_, ]+}) from '\\./([A-Za-z0-9_]+)\\.js'" found "${line}")
        string(REPLACE "${line};"
               "const ${CMAKE_MATCH_1} = imports.misc.extensionUtils.getCurrentExtension().imports.${CMAKE_MATCH_2};"
               text "${text}")
    endforeach()

    # The extension's class: the Shell calls init() with its extension object.
    string(REGEX MATCH "\nexport default class ([A-Za-z0-9_]+) extends Extension {\n" found "${text}")
    if(found)
        set(name "${CMAKE_MATCH_1}")
        string(REPLACE "${found}" "\nclass ${name} extends Extension {\n" text "${text}")
        string(APPEND text "\n/* exported init */\nfunction init(extension) {\n    return new ${name}(extension);\n}\n")
    endif()

    # Exported classes are properties of the legacy module: `var`, and the class's closing brace
    # (the first line of a lone brace after it) ends the statement.
    while(TRUE)
        string(REGEX MATCH "\nexport class ([A-Za-z0-9_]+) {\n" found "${text}")
        if(NOT found)
            break()
        endif()
        set(name "${CMAKE_MATCH_1}")
        string(FIND "${text}" "${found}" at)
        string(LENGTH "${found}" length)
        math(EXPR bodyAt "${at} + ${length}")
        string(SUBSTRING "${text}" 0 ${at} head)
        string(SUBSTRING "${text}" ${bodyAt} -1 body)
        string(FIND "${body}" "\n}\n" close)
        if(close LESS 0)
            message(FATAL_ERROR "make_form.cmake: ${file}: class ${name} has no closing line")
        endif()
        math(EXPR afterClose "${close} + 3")
        string(SUBSTRING "${body}" 0 ${close} inside)
        string(SUBSTRING "${body}" ${afterClose} -1 rest)
        set(text "${head}\n/* exported ${name} */\nvar ${name} = class ${name} {\n${inside}\n};\n${rest}")
    endwhile()

    if(text MATCHES "(^|\n)(import|export)[ {]")
        string(REGEX MATCH "(^|\n)(import|export)[ {][^\n]*" line "${text}")
        message(FATAL_ERROR "make_form.cmake: ${file}: no legacy form for this line:${line}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(target "${OUTPUT}/keyglide@keyglide.app")
file(REMOVE_RECURSE "${target}")
file(MAKE_DIRECTORY "${target}")
file(WRITE "${target}/metadata.json" "${meta}\n")
foreach(script extension.js bridge.js)
    file(READ "${SOURCE}/${script}" text)
    if(FORM STREQUAL "legacy")
        to_legacy(${script} "${text}" text)
        set(text "// Made by the build from the module form beside the sources, for GNOME Shell 43 and 44.\n\n${text}")
    endif()
    file(WRITE "${target}/${script}" "${text}")
endforeach()
file(COPY_FILE "${ICON}" "${target}/feather-symbolic.svg")
