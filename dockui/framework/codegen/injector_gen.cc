// ferrane-injector-gen: writes an agent library's dependency injection.
//
//   ferrane-injector-gen <input.inject> <out_dir> <include_prefix>
//
// Each library also gets exportInterfaces(broker), one load of it, which
// ferrane::ChainAgentLibraries (agent_manager.h) chains per agent.
//
// Input: one declarative file per agent library, one entry per line; "#" starts a
// comment; words are separated by blanks.
//
//   agent <package.path> <name>      the library's agent (id "agent:<package.path>.<name>")
//   namespace <c++::namespace>       where the generated code goes
//   include <header>                 a header the generated code needs (repeatable)
//   module <ModuleClass>             the hand-written module, made with no arguments
//   fragment <file>                  includes a shared module's entries (path relative
//                                    to this file); each fragment is read once
//   inner                            an inner library: no registrations, empty list
//   object <Name> <kind> <Type> <provider> [dependency ...]
//       kind:     scoped | scoped-async | unscoped | factory
//       Type:     the C++ class; the object is held as std::shared_ptr<Type>
//                 (a scoped-async provider returns toolkit::Future<std::shared_ptr<Type>>)
//       provider: module.<method> (a method of the agent's module),
//                 <ModuleClass>.<method> (a method of a shared module such as
//                 ferrane::client::ViewsModule, made with no arguments for the call),
//                 new (Type's constructor), create (Type::create)
//       dependency, in the provider's parameter order:
//         broker                     the agent's std::shared_ptr<ferrane::Broker>
//         <Name>                     another object (a scoped-async one as its future)
//         client:<ClientType>        a required interface client
//         optional:<ClientType>      an optional client, std::optional<ClientType>
//         fn:<Name>                  a provider function std::function<...()> that
//                                    makes or returns <Name> on every call
//         fn:client:<ClientType>     a provider function std::function<ClientType()>
//                                    that makes a new required client on every call
//       A provider that takes its dependencies by name gets them as one aggregate
//       built with designated initializers: write each as <field>=<dependency>, in
//       the order of the aggregate's members (all or none named), e.g.
//         object Svc scoped Svc new counter=Counter echo=optional:EchoClient
//       makes new Svc({.counter = ..., .echo = ...}), so Svc's
//       constructor takes a struct { std::shared_ptr<Counter> counter;
//       std::optional<EchoClient> echo; }.
//   register <DescriptorClass> <Name> [qualifier=<N>] [exported]
//       one registration, in list order: the interface's descriptor class, the object
//       serving it, the generated qualifier "<generated-qualifier-N>" where the
//       interface may be registered more than once, and the exported flag.
//   view <ViewClass> <package.path> <file> <ModelType> [controller=<DescriptorClass>]
//        [commands=<ClientClass>]
//       one view type: the class, the package that declares it and the declaring file
//       within its lib/ folder (without extension), the model message, the interface
//       through which the view calls its controller and the client of its commands
//       interface. It gets the descriptor constant <viewClass>Descriptor (first
//       letter in lower case) of ferrane::client::ViewTypeDescriptor with the id
//       "<ViewClass> (/<package.path>/lib/<file>)", and the functions
//       create<ViewClass>EmptyModel(), create<ViewClass>CommandsClient(broker,
//       handle) (with commands only) and create<ViewClass>ViewHandle(hostHandle).
//       With host=<C++ view class> (the host side's SkeinView subclass, declared
//       in an included header) the row also gets <viewClass>Factory, the
//       ferrane::client::ViewFactoryInternal of the view type; the controller
//       client is the controller descriptor's class with "Client" for
//       "Descriptor", the commands descriptor the commands client's class with
//       "Descriptor" for "Client". Such a library links dockui_client_ui.
//       A library with view rows links dockui_client_core.
//
// A shared module is a fragment of `include` and `object` entries; the views
// module is dockui/client/views_module.inject:
//   fragment ../../client/views_module.inject   # declares the object ViewsService
//
// Output (in <out_dir>, named after the agent): <name>.agent_id.ferrane.h,
// <name>.interface_exports.ferrane.inject.h (the injector classes),
// <name>.interface_exports.ferrane.h and .cc (the entry points), and
// <name>.view_types.ferrane.h and .cc (the view types; empty without view rows). Generated class
// names use "_" where the design's names use "$" (AgentScopeInjector_Injector).
//
// Errors (an unknown kind or entry, an undeclared object, a duplicate object or
// qualifier, a dependency cycle) print "<file>:<line>: <entry>: <reason>" and
// exit with status 1, failing the build.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Where {
  std::string file;
  int line = 0;
};

[[noreturn]] void Fail(const Where& where, const std::string& entry, const std::string& reason) {
  std::cerr << where.file << ":" << where.line << ": " << entry << ": " << reason << "\n";
  std::exit(1);
}

enum class Kind { kScoped, kScopedAsync, kUnscoped, kFactory };

struct Dependency {
  enum class Type { kBroker, kObject, kClient, kOptionalClient, kProviderFunction, kClientProviderFunction } type;
  std::string name;  // object name or client type
  std::string field = {};  // the aggregate member when the provider takes it by name
};

struct Object {
  std::string name;
  Kind kind = Kind::kScoped;
  std::string type;
  std::string provider;  // "module.<m>", "new" or "create"
  std::vector<Dependency> deps;
  Where where;
};

struct Registration {
  std::string descriptor;
  std::string object;
  int qualifier = -1;
  bool exported = false;
  Where where;
};

struct View {
  std::string viewClass, package, file, model, controller, commands, host;
  Where where;
};

struct Library {
  std::string package, name, ns, module;
  std::vector<std::string> includes;
  std::vector<Object> objects;
  std::map<std::string, size_t> byName;
  std::vector<Registration> registrations;
  std::vector<View> views;
  bool inner = false;
  std::set<std::string> fragments;
};

std::vector<std::string> Words(const std::string& line) {
  std::string text = line.substr(0, line.find('#'));
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

void Read(Library& lib, const std::filesystem::path& path, bool fragment) {
  std::ifstream in(path);
  if (!in) Fail({path.string(), 0}, "file", "cannot be read");
  std::string line;
  Where where{path.string(), 0};
  while (std::getline(in, line)) {
    ++where.line;
    auto w = Words(line);
    if (w.empty()) continue;
    const std::string& key = w[0];
    auto need = [&](size_t n) {
      if (w.size() < n) Fail(where, key, "too few words");
    };
    if (key == "agent" && !fragment) {
      need(3);
      lib.package = w[1];
      lib.name = w[2];
    } else if (key == "namespace" && !fragment) {
      need(2);
      lib.ns = w[1];
    } else if (key == "include") {
      need(2);
      lib.includes.push_back(w[1]);
    } else if (key == "module" && !fragment) {
      need(2);
      lib.module = w[1];
    } else if (key == "inner" && !fragment) {
      lib.inner = true;
    } else if (key == "fragment") {
      need(2);
      auto sub = std::filesystem::weakly_canonical(path.parent_path() / w[1]);
      if (lib.fragments.insert(sub.string()).second) Read(lib, sub, true);
    } else if (key == "object") {
      need(5);
      Object o;
      o.name = w[1];
      o.where = where;
      static const std::map<std::string, Kind> kinds = {{"scoped", Kind::kScoped},
                                                        {"scoped-async", Kind::kScopedAsync},
                                                        {"unscoped", Kind::kUnscoped},
                                                        {"factory", Kind::kFactory}};
      auto k = kinds.find(w[2]);
      if (k == kinds.end()) Fail(where, "object " + o.name, "unknown kind '" + w[2] + "'");
      o.kind = k->second;
      o.type = w[3];
      o.provider = w[4];
      auto dot = o.provider.rfind('.');
      if (o.provider != "new" && o.provider != "create" &&
          (dot == std::string::npos || dot == 0 || dot + 1 == o.provider.size()))
        Fail(where, "object " + o.name, "unknown provider '" + o.provider + "'");
      for (size_t i = 5; i < w.size(); ++i) {
        std::string d = w[i];
        std::string field;
        if (auto eq = d.find('='); eq != std::string::npos) {
          field = d.substr(0, eq);
          d = d.substr(eq + 1);
          bool identifier = !field.empty() && !std::isdigit(static_cast<unsigned char>(field[0]));
          for (char c : field) identifier = identifier && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
          if (!identifier || d.empty()) Fail(where, "object " + o.name, "bad named dependency '" + w[i] + "'");
        }
        if (i > 5 && field.empty() != o.deps.back().field.empty())
          Fail(where, "object " + o.name, "dependencies must be all named or all positional");
        auto colon = d.find(':');
        std::string head = colon == std::string::npos ? "" : d.substr(0, colon);
        std::string rest = colon == std::string::npos ? d : d.substr(colon + 1);
        if (d == "broker") {
          o.deps.push_back({Dependency::Type::kBroker, ""});
        } else if (head == "client") {
          o.deps.push_back({Dependency::Type::kClient, rest});
        } else if (head == "optional") {
          o.deps.push_back({Dependency::Type::kOptionalClient, rest});
        } else if (head == "fn" && rest.rfind("client:", 0) == 0) {
          o.deps.push_back({Dependency::Type::kClientProviderFunction, rest.substr(7)});
        } else if (head == "fn") {
          o.deps.push_back({Dependency::Type::kProviderFunction, rest});
        } else if (head.empty()) {
          o.deps.push_back({Dependency::Type::kObject, rest});
        } else {
          Fail(where, "object " + o.name, "unknown dependency '" + d + "'");
        }
        o.deps.back().field = field;
      }
      if (lib.byName.count(o.name)) Fail(where, "object " + o.name, "declared twice");
      lib.byName[o.name] = lib.objects.size();
      lib.objects.push_back(std::move(o));
    } else if (key == "register") {
      need(3);
      Registration r;
      r.descriptor = w[1];
      r.object = w[2];
      r.where = where;
      for (size_t i = 3; i < w.size(); ++i) {
        if (w[i] == "exported") {
          r.exported = true;
        } else if (w[i].rfind("qualifier=", 0) == 0) {
          try {
            r.qualifier = std::stoi(w[i].substr(10));
          } catch (...) {
            Fail(where, "register " + r.object, "bad qualifier '" + w[i] + "'");
          }
          if (r.qualifier < 0) Fail(where, "register " + r.object, "bad qualifier '" + w[i] + "'");
        } else {
          Fail(where, "register " + r.object, "unknown flag '" + w[i] + "'");
        }
      }
      lib.registrations.push_back(std::move(r));
    } else if (key == "view") {
      need(5);
      View v{w[1], w[2], w[3], w[4], "", "", "", where};
      for (size_t i = 5; i < w.size(); ++i) {
        if (w[i].rfind("controller=", 0) == 0 && w[i].size() > 11) {
          v.controller = w[i].substr(11);
        } else if (w[i].rfind("commands=", 0) == 0 && w[i].size() > 9) {
          v.commands = w[i].substr(9);
        } else if (w[i].rfind("host=", 0) == 0 && w[i].size() > 5) {
          v.host = w[i].substr(5);
        } else {
          Fail(where, "view " + v.viewClass, "unknown flag '" + w[i] + "'");
        }
      }
      for (const auto& other : lib.views)
        if (other.viewClass == v.viewClass) Fail(where, "view " + v.viewClass, "declared twice");
      lib.views.push_back(std::move(v));
    } else {
      Fail(where, key, "unknown entry");
    }
  }
}

void Check(Library& lib, const std::string& file) {
  Where top{file, 0};
  if (lib.package.empty() || lib.name.empty()) Fail(top, "agent", "missing");
  if (lib.ns.empty()) Fail(top, "namespace", "missing");
  if (!lib.inner && lib.module.empty()) Fail(top, "module", "missing");
  if (lib.inner && !lib.registrations.empty())
    Fail(lib.registrations[0].where, "register " + lib.registrations[0].object, "an inner library registers nothing");
  std::set<std::pair<std::string, int>> qualifiers;
  for (const auto& r : lib.registrations) {
    if (!lib.byName.count(r.object)) Fail(r.where, "register " + r.object, "undeclared object");
    if (lib.objects[lib.byName[r.object]].kind == Kind::kFactory)
      Fail(r.where, "register " + r.object, "a factory cannot serve a registration");
    if (!qualifiers.insert({r.descriptor, r.qualifier}).second)
      Fail(r.where, "register " + r.object,
           r.qualifier < 0 ? "interface registered twice without a qualifier" : "duplicate qualifier");
  }
  for (const auto& o : lib.objects)
    for (const auto& d : o.deps)
      if ((d.type == Dependency::Type::kObject || d.type == Dependency::Type::kProviderFunction) &&
          !lib.byName.count(d.name))
        Fail(o.where, "object " + o.name, "undeclared object '" + d.name + "'");
  // Cycles: a depth-first walk over direct dependencies (a provider function
  // defers its creation, so it does not close a cycle).
  std::map<std::string, int> state;  // 1 visiting, 2 done
  std::function<void(const Object&)> visit = [&](const Object& o) {
    state[o.name] = 1;
    for (const auto& d : o.deps) {
      if (d.type != Dependency::Type::kObject) continue;
      const Object& next = lib.objects[lib.byName[d.name]];
      if (state[next.name] == 1) Fail(o.where, "object " + o.name, "dependency cycle through '" + next.name + "'");
      if (state[next.name] == 0) visit(next);
    }
    state[o.name] = 2;
  };
  for (const auto& o : lib.objects)
    if (state[o.name] == 0) visit(o);
}

// The C++ type a creator returns.
std::string ResultType(const Object& o) {
  std::string p = "std::shared_ptr<" + o.type + ">";
  return o.kind == Kind::kScopedAsync ? "::toolkit::Future<" + p + ">" : p;
}

std::string Simple(const std::string& type) {
  auto pos = type.rfind("::");
  return pos == std::string::npos ? type : type.substr(pos + 2);
}

void Write(const Library& lib, const std::filesystem::path& outDir, const std::string& prefix) {
  const std::string n = lib.name;
  // Clients used, with an index each.
  std::map<std::string, int> clients;
  std::vector<std::pair<std::string, bool>> clientList;  // type, optional
  for (const auto& o : lib.objects)
    for (const auto& d : o.deps)
      if (d.type == Dependency::Type::kClient || d.type == Dependency::Type::kOptionalClient ||
          d.type == Dependency::Type::kClientProviderFunction) {
        std::string key = d.name + (d.type == Dependency::Type::kOptionalClient ? "?" : "");
        if (!clients.count(key)) {
          clients[key] = static_cast<int>(clientList.size());
          clientList.push_back({d.name, d.type == Dependency::Type::kOptionalClient});
        }
      }
  auto clientMethod = [&](const Dependency& d) {
    std::string key = d.name + (d.type == Dependency::Type::kOptionalClient ? "?" : "");
    return "provide" + Simple(d.name) + std::to_string(clients.at(key));
  };
  // One provide_ accessor per registered object.
  std::vector<std::string> provided;
  std::map<std::string, std::string> accessor;
  for (const auto& r : lib.registrations)
    if (!accessor.count(r.object)) {
      accessor[r.object] = "provide_" + Simple(lib.objects[lib.byName.at(r.object)].type) + "_" +
                           std::to_string(provided.size());
      provided.push_back(r.object);
    }

  std::ofstream id(outDir / (n + ".agent_id.ferrane.h"));
  id << "// Generated by ferrane-injector-gen. Do not edit.\n#pragma once\n\n#include \"ferrane/ipc.pb.h\"\n\n"
     << "namespace " << lib.ns << " {\n\n"
     << "inline const ::ferrane::AgentId& agentId() {\n"
     << "  static const ::ferrane::AgentId* id = [] {\n"
     << "    auto* made = new ::ferrane::AgentId();\n"
     << "    made->set_id(\"agent:" << lib.package << "." << lib.name << "\");\n"
     << "    return made;\n  }();\n  return *id;\n}\n\n}  // namespace " << lib.ns << "\n";

  std::ofstream inj(outDir / (n + ".interface_exports.ferrane.inject.h"));
  inj << "// Generated by ferrane-injector-gen. Do not edit.\n#pragma once\n\n"
      << "#include <functional>\n#include <memory>\n#include <optional>\n\n"
      << "#include \"dockui/framework/broker.h\"\n#include \"dockui/framework/client_utils.h\"\n"
      << "#include \"platform/toolkit/runtime/errors.h\"\n#include \"platform/toolkit/runtime/future.h\"\n";
  for (const auto& i : lib.includes) inj << "#include \"" << i << "\"\n";
  inj << "\nnamespace " << lib.ns << " {\n\n";
  // Client-provider module.
  inj << "class ClientProviderModule {\n public:\n"
      << "  explicit ClientProviderModule(std::shared_ptr<::ferrane::Broker> broker) : broker_(std::move(broker)) {}\n"
      << "  std::shared_ptr<::ferrane::Broker> provideBroker() const { return broker_; }\n";
  for (size_t i = 0; i < clientList.size(); ++i) {
    const auto& [type, optional] = clientList[i];
    std::string method = "provide" + Simple(type) + std::to_string(i);
    if (optional) {
      inj << "  std::optional<" << type << "> " << method << "() const {\n"
          << "    return ::ferrane::internalOnlyNewClientOptional<" << type << ">(broker_, &" << type
          << "::fromHandleFrameworkInternalOnlyDoNotUseOrElse, " << type
          << "::unqualifiedInterfaceId()->id(), *broker_);\n  }\n";
    } else {
      inj << "  " << type << " " << method << "() const {\n"
          << "    return ::ferrane::internalOnlyNewClient<" << type << ">(broker_, &" << type
          << "::fromHandleFrameworkInternalOnlyDoNotUseOrElse, " << type
          << "::unqualifiedInterfaceId()->id(), *broker_);\n  }\n";
    }
  }
  inj << "\n private:\n  std::shared_ptr<::ferrane::Broker> broker_;\n};\n\n";
  std::string module = lib.inner ? "" : lib.module;
  // Abstract agent-scope injector.
  inj << "class AgentScopeInjector {\n public:\n  virtual ~AgentScopeInjector() = default;\n";
  if (!lib.inner)
    inj << "  static std::shared_ptr<AgentScopeInjector> create(" << module
        << " module, ClientProviderModule clients);\n";
  for (const auto& p : provided) {
    const Object& o = lib.objects[lib.byName.at(p)];
    inj << "  virtual " << ResultType(o) << " " << accessor.at(p) << "() = 0;\n";
  }
  inj << "};\n\n";
  if (!lib.inner) {
    inj << "class AgentScopeInjector_Injector final\n"
        << "    : public AgentScopeInjector, public std::enable_shared_from_this<AgentScopeInjector_Injector> {\n"
        << " public:\n"
        << "  AgentScopeInjector_Injector(" << module
        << " module, ClientProviderModule clients)\n      : module_(std::move(module)), clients_(std::move(clients)) {}\n";
    for (const auto& p : provided) {
      const Object& o = lib.objects[lib.byName.at(p)];
      inj << "  " << ResultType(o) << " " << accessor.at(p) << "() override { return _create" << o.name
          << "(); }\n";
    }
    // Provider functions handed to factories hold the injector weakly: a
    // factory may outlive it (kept by an object of another agent, or by a
    // pending call after its agent was unloaded), and a call then fails with
    // a state error instead of reaching a destroyed injector.
    inj << "\n private:\n"
        << "  static std::shared_ptr<AgentScopeInjector_Injector> live(\n"
        << "      const std::weak_ptr<AgentScopeInjector_Injector>& injector) {\n"
        << "    auto held = injector.lock();\n"
        << "    if (!held) throw ::toolkit::StateError(\"A provider function was called after its injector was gone.\");\n"
        << "    return held;\n  }\n";
    auto arg = [&](const Dependency& d) -> std::string {
      switch (d.type) {
        case Dependency::Type::kBroker:
          return "clients_.provideBroker()";
        case Dependency::Type::kObject:
          return "_create" + d.name + "()";
        case Dependency::Type::kClient:
        case Dependency::Type::kOptionalClient:
          return "clients_." + clientMethod(d) + "()";
        case Dependency::Type::kProviderFunction: {
          const Object& t = lib.objects[lib.byName.at(d.name)];
          return "std::function<" + ResultType(t) + "()>([injector = weak_from_this()] { return live(injector)->_create" +
                 d.name + "(); })";
        }
        case Dependency::Type::kClientProviderFunction:
          return "std::function<" + d.name + "()>([injector = weak_from_this()] { return live(injector)->clients_." +
                 clientMethod(d) + "(); })";
      }
      return "";
    };
    for (const auto& o : lib.objects) {
      std::string call;
      if (o.provider == "new") {
        call = "std::make_shared<" + o.type + ">(";
      } else if (o.provider == "create") {
        call = o.type + "::create(";
      } else if (o.provider.rfind("module.", 0) == 0) {
        call = "module_." + o.provider.substr(7) + "(";
      } else {
        auto dot = o.provider.rfind('.');
        call = o.provider.substr(0, dot) + "()." + o.provider.substr(dot + 1) + "(";
      }
      inj << "  " << ResultType(o) << " _create" << o.name << "() {\n";
      bool slot = o.kind == Kind::kScoped || o.kind == Kind::kScopedAsync;
      if (slot) {
        inj << "    if (" << (o.kind == Kind::kScoped ? "slot" + o.name + "_" : "slot" + o.name + "_.valid()")
            << ") return slot" << o.name << "_;\n";
      }
      // Dependencies are made in parameter order, before the provider runs.
      for (size_t i = 0; i < o.deps.size(); ++i)
        inj << "    auto d" << i << " = " << arg(o.deps[i]) << ";\n";
      std::string args;
      for (size_t i = 0; i < o.deps.size(); ++i) {
        args += (i ? ", " : "");
        if (!o.deps[i].field.empty()) args += "." + o.deps[i].field + " = ";
        args += "std::move(d" + std::to_string(i) + ")";
      }
      if (!o.deps.empty() && !o.deps[0].field.empty()) {
        args = "{" + args + "}";
        // make_shared cannot forward a braced list; the constructor gets it directly.
        if (o.provider == "new") {
          call = "std::shared_ptr<" + o.type + ">(new " + o.type + "(";
          args += ")";
        }
      }
      if (slot) {
        inj << "    " << ResultType(o) << " made = " << call << args << ");\n"
            << "    slot" << o.name << "_ = made;\n    return made;\n  }\n";
      } else {
        inj << "    return " << call << args << ");\n  }\n";
      }
    }
    inj << "\n  " << module << " module_;\n  ClientProviderModule clients_;\n";
    for (const auto& o : lib.objects)
      if (o.kind == Kind::kScoped || o.kind == Kind::kScopedAsync)
        inj << "  " << ResultType(o) << " slot" << o.name << "_;\n";
    inj << "};\n\n"
        << "inline std::shared_ptr<AgentScopeInjector> AgentScopeInjector::create(" << module
        << " module, ClientProviderModule clients) {\n"
        << "  return std::make_shared<AgentScopeInjector_Injector>(std::move(module), std::move(clients));\n}\n\n";
  }
  // Request-scope injector.
  inj << "class RequestScopeInjector {\n public:\n  virtual ~RequestScopeInjector() = default;\n"
      << "  static std::shared_ptr<RequestScopeInjector> create(std::shared_ptr<AgentScopeInjector> agentScope,\n"
      << "                                                      ClientProviderModule clients);\n";
  for (const auto& p : provided) {
    const Object& o = lib.objects[lib.byName.at(p)];
    inj << "  virtual " << ResultType(o) << " " << accessor.at(p) << "() = 0;\n";
  }
  inj << "};\n\n"
      << "class RequestScopeInjector_Injector final : public RequestScopeInjector {\n public:\n"
      << "  explicit RequestScopeInjector_Injector(std::shared_ptr<AgentScopeInjector> agentScope)\n"
      << "      : agentScope_(std::move(agentScope)) {}\n";
  for (const auto& p : provided) {
    const Object& o = lib.objects[lib.byName.at(p)];
    inj << "  " << ResultType(o) << " " << accessor.at(p) << "() override { return _create" << o.name
        << "(); }\n";
  }
  inj << "\n private:\n";
  for (const auto& p : provided) {
    const Object& o = lib.objects[lib.byName.at(p)];
    inj << "  " << ResultType(o) << " _create" << o.name << "() { return agentScope_->" << accessor.at(p)
        << "(); }\n";
  }
  inj << "  std::shared_ptr<AgentScopeInjector> agentScope_;\n};\n\n"
      << "inline std::shared_ptr<RequestScopeInjector> RequestScopeInjector::create(\n"
      << "    std::shared_ptr<AgentScopeInjector> agentScope, ClientProviderModule) {\n"
      << "  return std::make_shared<RequestScopeInjector_Injector>(std::move(agentScope));\n}\n\n"
      << "}  // namespace " << lib.ns << "\n";

  std::ofstream hdr(outDir / (n + ".interface_exports.ferrane.h"));
  hdr << "// Generated by ferrane-injector-gen. Do not edit.\n#pragma once\n\n#include <memory>\n#include <vector>\n\n"
      << "#include \"" << prefix << n << ".agent_id.ferrane.h\"\n"
      << "#include \"" << prefix << n << ".interface_exports.ferrane.inject.h\"\n\n"
      << "namespace " << lib.ns << " {\n\n"
      << "std::shared_ptr<AgentScopeInjector> newAgentScopeInjector(const std::shared_ptr<::ferrane::Broker>& broker);\n"
      << "std::shared_ptr<RequestScopeInjector> newRequestScopeInjector(\n"
      << "    const std::shared_ptr<::ferrane::Broker>& broker, const std::shared_ptr<AgentScopeInjector>& agentScope);\n"
      << "std::vector<::ferrane::AnnotatedInterface> getRegisteredInterfaceFactories(\n"
      << "    const std::shared_ptr<::ferrane::Broker>& broker, const std::shared_ptr<AgentScopeInjector>& agentScope);\n"
      << "// The entries over a new agent-scope injector: one load of the library.\n"
      << "inline std::vector<::ferrane::AnnotatedInterface> exportInterfaces(const std::shared_ptr<::ferrane::Broker>& broker) {\n"
      << "  return getRegisteredInterfaceFactories(broker, newAgentScopeInjector(broker));\n}\n\n"
      << "}  // namespace " << lib.ns << "\n";

  std::ofstream cc(outDir / (n + ".interface_exports.ferrane.cc"));
  cc << "// Generated by ferrane-injector-gen. Do not edit.\n#include \"" << prefix << n
     << ".interface_exports.ferrane.h\"\n\nnamespace " << lib.ns << " {\n\n"
     << "std::shared_ptr<AgentScopeInjector> newAgentScopeInjector(const std::shared_ptr<::ferrane::Broker>& broker) {\n";
  if (lib.inner) {
    cc << "  (void)broker;\n  return std::make_shared<AgentScopeInjector>();\n}\n\n";
  } else {
    cc << "  return AgentScopeInjector::create(" << module << "(), ClientProviderModule(broker));\n}\n\n";
  }
  cc << "std::shared_ptr<RequestScopeInjector> newRequestScopeInjector(\n"
     << "    const std::shared_ptr<::ferrane::Broker>& broker, const std::shared_ptr<AgentScopeInjector>& agentScope) {\n"
     << "  return RequestScopeInjector::create(agentScope, ClientProviderModule(broker));\n}\n\n"
     << "std::vector<::ferrane::AnnotatedInterface> getRegisteredInterfaceFactories(\n"
     << "    const std::shared_ptr<::ferrane::Broker>& broker, const std::shared_ptr<AgentScopeInjector>& agentScope) {\n"
     << "  std::vector<::ferrane::AnnotatedInterface> entries;\n";
  if (lib.registrations.empty()) cc << "  (void)broker;\n  (void)agentScope;\n";
  for (const auto& r : lib.registrations) {
    const Object& o = lib.objects[lib.byName.at(r.object)];
    cc << "  {\n    ::ferrane::AnnotatedInterface entry;\n"
       << "    entry.descriptor = &" << r.descriptor << "::instance();\n"
       << "    entry.factory = [broker, agentScope]() -> ::toolkit::Future<std::shared_ptr<::ferrane::Interface>> {\n"
       << "      // Made before returning, so a failure of creation is raised here.\n"
       << "      auto made = newRequestScopeInjector(broker, agentScope)->" << accessor.at(r.object) << "();\n";
    if (o.kind == Kind::kScopedAsync) {
      cc << "      return made.then([](const std::shared_ptr<" << o.type
         << ">& value) { return std::shared_ptr<::ferrane::Interface>(value); });\n";
    } else {
      cc << "      return ::toolkit::Future<std::shared_ptr<" << o.type
         << ">>::Value(std::move(made)).then([](const std::shared_ptr<" << o.type
         << ">& value) { return std::shared_ptr<::ferrane::Interface>(value); });\n";
    }
    cc << "    };\n";
    if (r.qualifier >= 0) cc << "    entry.qualifier = \"<generated-qualifier-" << r.qualifier << ">\";\n";
    cc << "    entry.isExported = " << (r.exported ? "true" : "false") << ";\n"
       << "    entries.push_back(std::move(entry));\n  }\n";
  }
  cc << "  return entries;\n}\n\n}  // namespace " << lib.ns << "\n";
}

// The view types: descriptor constants and their functions.
void WriteViews(const Library& lib, const std::filesystem::path& outDir, const std::string& prefix) {
  const std::string n = lib.name;
  const std::string handleNs = "::orrindale::ferrane::client::core";
  std::ofstream hdr(outDir / (n + ".view_types.ferrane.h"));
  hdr << "// Generated by ferrane-injector-gen. Do not edit.\n#pragma once\n\n";
  if (!lib.views.empty()) {
    hdr << "#include <memory>\n\n#include \"dockui/client/view_type.h\"\n";
    for (const auto& v : lib.views) {
      if (!v.host.empty()) {
        hdr << "#include \"dockui/client/view_host.h\"\n";
        break;
      }
    }
    for (const auto& i : lib.includes) hdr << "#include \"" << i << "\"\n";
  }
  hdr << "\nnamespace " << lib.ns << " {\n";
  std::ofstream cc(outDir / (n + ".view_types.ferrane.cc"));
  cc << "// Generated by ferrane-injector-gen. Do not edit.\n#include \"" << prefix << n
     << ".view_types.ferrane.h\"\n\nnamespace " << lib.ns << " {\n";
  for (const auto& v : lib.views) {
    std::string lower = v.viewClass;
    lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
    const std::string constant = lower + "Descriptor";
    const std::string handleType = "::ferrane::Ref<" + handleNs + "::impl::ViewHostInterfaceHandle>";
    const std::string viewHandle = "::ferrane::Ref<" + handleNs + "::portals::ViewHandle>";
    hdr << "\n// " << v.viewClass << " of " << v.package << ", " << v.file << ".\n"
        << "extern const ::ferrane::client::ViewTypeDescriptor " << constant << ";\n"
        << "::ferrane::Ref<" << v.model << "> create" << v.viewClass << "EmptyModel();\n";
    if (!v.commands.empty())
      hdr << v.commands << " create" << v.viewClass
          << "CommandsClient(std::shared_ptr<::ferrane::Broker> broker, const ::ferrane::Handle& handle);\n";
    hdr << viewHandle << " create" << v.viewClass << "ViewHandle(const " << handleType << "& hostHandle);\n";

    cc << "\n::ferrane::Ref<" << v.model << "> create" << v.viewClass << "EmptyModel() { return ::ferrane::Ref<"
       << v.model << ">(); }\n";
    if (!v.commands.empty())
      cc << "\n" << v.commands << " create" << v.viewClass
         << "CommandsClient(std::shared_ptr<::ferrane::Broker> broker, const ::ferrane::Handle& handle) {\n"
         << "  return " << v.commands << "::fromHandleFrameworkInternalOnlyDoNotUseOrElse(std::move(broker), handle);\n}\n";
    cc << "\n" << viewHandle << " create" << v.viewClass << "ViewHandle(const " << handleType << "& hostHandle) {\n"
       << "  return ::ferrane::client::newSkeinViewHandle(" << constant << ".id, hostHandle);\n}\n";
    cc << "\nconst ::ferrane::client::ViewTypeDescriptor " << constant << " = [] {\n"
       << "  ::ferrane::client::ViewTypeDescriptor d;\n"
       << "  d.id = ::ferrane::client::viewTypeId(\"" << v.viewClass << "\", \"" << v.package << "\", \"" << v.file
       << "\");\n"
       << "  d.viewKind = ::ferrane::client::ViewKind::kSkein;\n";
    if (!v.controller.empty()) cc << "  d.controllerDescriptor = &" << v.controller << "::instance();\n";
    if (!v.commands.empty())
      cc << "  d.createCommandsClient = [](std::shared_ptr<::ferrane::Broker> broker, const ::ferrane::Handle& handle)\n"
         << "      -> std::shared_ptr<::ferrane::InterfaceClientBase> {\n"
         << "    return std::make_shared<" << v.commands << ">(create" << v.viewClass
         << "CommandsClient(std::move(broker), handle));\n  };\n";
    cc << "  d.createEmptyModel = [] { return ::ferrane::AnyRef(create" << v.viewClass << "EmptyModel()); };\n"
       << "  d.name = \"" << constant << "\";\n"
       << "  d.createViewHandle = &create" << v.viewClass << "ViewHandle;\n"
       << "  return d;\n}();\n";
    if (v.host.empty()) continue;
    const std::string factory = lower + "Factory";
    hdr << "extern const ::ferrane::client::ViewFactoryInternal " << factory << ";\n";
    cc << "\nconst ::ferrane::client::ViewFactoryInternal " << factory << " = [] {\n"
       << "  ::ferrane::client::ViewFactoryInternal f;\n"
       << "  f.descriptor = &" << constant << ";\n"
       << "  f.createView = []() -> std::shared_ptr<::ferrane::client::SkeinViewBase> { return std::make_shared<"
       << v.host << ">(); };\n";
    auto swapSuffix = [](const std::string& name, const std::string& from, const std::string& to) {
      if (name.size() > from.size() && name.compare(name.size() - from.size(), from.size(), from) == 0)
        return name.substr(0, name.size() - from.size()) + to;
      return name + to;
    };
    if (!v.controller.empty()) {
      const std::string client = swapSuffix(v.controller, "Descriptor", "Client");
      cc << "  f.createControllerClient = [](std::shared_ptr<::ferrane::Broker> broker, const ::ferrane::Handle& handle)\n"
         << "      -> std::shared_ptr<::ferrane::InterfaceClientBase> {\n"
         << "    return std::make_shared<" << client << ">(" << client
         << "::fromHandleFrameworkInternalOnlyDoNotUseOrElse(std::move(broker), handle));\n  };\n";
    }
    cc << "  f.createEmptyModel = [] { return ::ferrane::AnyRef(create" << v.viewClass << "EmptyModel()); };\n";
    if (!v.commands.empty())
      cc << "  f.commandsDescriptor = &" << swapSuffix(v.commands, "Client", "Descriptor") << "::instance();\n";
    cc << "  return f;\n}();\n";
  }
  hdr << "\n}  // namespace " << lib.ns << "\n";
  cc << "\n}  // namespace " << lib.ns << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: ferrane-injector-gen <input.inject> <out_dir> <include_prefix>\n";
    return 2;
  }
  Library lib;
  std::filesystem::path input = argv[1];
  lib.fragments.insert(std::filesystem::weakly_canonical(input).string());
  Read(lib, input, false);
  Check(lib, input.string());
  std::filesystem::create_directories(argv[2]);
  Write(lib, argv[2], argv[3]);
  WriteViews(lib, argv[2], argv[3]);
  // A depfile, so that a change of a fragment regenerates the library. It names
  // every output, the first one first: ninja takes a depfile whose first target
  // is not the rule's first output as stale, and would run the generator (and
  // recompile all that includes its headers) on every build.
  const std::filesystem::path outDir = argv[2];
  std::ofstream dep(outDir / (lib.name + ".inject.d"));
  const char* sep = "";
  for (const char* suffix : {".agent_id.ferrane.h", ".interface_exports.ferrane.inject.h",
                             ".interface_exports.ferrane.h", ".interface_exports.ferrane.cc",
                             ".view_types.ferrane.h", ".view_types.ferrane.cc"}) {
    dep << sep << (outDir / (lib.name + suffix)).string();
    sep = " ";
  }
  dep << ":";
  for (const auto& f : lib.fragments) dep << " " << f;
  dep << "\n";
  return 0;
}
