# The query translator utils/Parser.lua compiled into the retrieval library
# (qav/service/query/parser_chunk.h): a query loads the built chunk instead of
# compiling the script while the script's text is the one built with.
add_executable(embed_parser_chunk ${PROJECT_SOURCE_DIR}/cmake/embed_parser_chunk.cpp)
target_include_directories(embed_parser_chunk PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(embed_parser_chunk PRIVATE PkgConfig::LUA)

set(QZ_PARSER_CHUNK ${PROJECT_BINARY_DIR}/generated/built_parser_chunk.cpp)
add_custom_command(OUTPUT ${QZ_PARSER_CHUNK}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
                   COMMAND embed_parser_chunk ${PROJECT_SOURCE_DIR}/utils/Parser.lua ${QZ_PARSER_CHUNK}
                   DEPENDS embed_parser_chunk ${PROJECT_SOURCE_DIR}/utils/Parser.lua
                   COMMENT "Compiling utils/Parser.lua into the retrieval library"
                   VERBATIM)
target_sources(qav_objs PRIVATE ${QZ_PARSER_CHUNK})
