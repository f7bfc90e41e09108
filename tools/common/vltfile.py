# The document file (".vlt") written field by field, independently of the program's own
# writer, for the example scripts of the tools (tools/examples/*/make-examples.py).
import struct

def cint(v):
    """A compressed length: its byte count, then its bytes, least significant first."""
    b=b''
    while v>0: b+=bytes([v&0xff]); v>>=8
    return bytes([len(b)])+b

def var(v):
    """A property value: None, a bool, an int, ('i64', n), a float, a str, bytes or a list."""
    if v is None: return b'\x00'
    if isinstance(v,bool): return cint(1)+(b'\x02' if v else b'\x03')
    if isinstance(v,int): return cint(5)+b'\x01'+struct.pack('<i',v)
    if isinstance(v,tuple) and v[0]=='i64': return cint(9)+b'\x06'+struct.pack('<q',v[1])
    if isinstance(v,float): return cint(9)+b'\x04'+struct.pack('<d',v)
    if isinstance(v,str):
        s=v.encode()+b'\0'; return cint(len(s)+1)+b'\x05'+s
    if isinstance(v,bytes): return cint(len(v)+1)+b'\x08'+v
    if isinstance(v,list):
        body=cint(len(v))+b''.join(var(x) for x in v); return cint(len(body)+1)+b'\x07'+body

def node(t, props=(), buf=None, notation=None, children=()):
    """An element: its type, (name, value) properties, buffer elements, a stored score
    (bytes) and child elements."""
    b=t.encode()+b'\0'+struct.pack('<h',len(props))
    for k,v in props: b+=k.encode()+b'\0'+var(v)
    if buf is None: b+=struct.pack('<h',0)
    else: b+=struct.pack('<hi',1,len(buf))+b''.join(buf)
    if notation is None: b+=struct.pack('<h',0)
    else: b+=struct.pack('<hq',1,len(notation))+notation
    b+=struct.pack('<h',len(children))+b''.join(children)
    return b

def glyphs(text, **style):
    """A glyph element per character, each with the style properties given."""
    props=[(k,v) for k,v in style.items()]
    return [node("glyph",[("character",('i64',ord(c)))]+props) for c in text]

# The end-of-text glyph that closes every buffer.
term=node("glyph")

def answer(text, correct=False, selected=False):
    return node("MultipleChoiceAnswer",[("isCorrect",correct),("isSelected",selected)],buf=glyphs(text)+[term])

def question(text, answers, columns, multiple=False):
    return node("MultipleChoice",[("pointsAllowed",1.0),("columnsPerLine",columns),("multipleCorrect",multiple)],
                buf=glyphs(text)+[term],children=[node("MultipleChoiceAnswers",children=answers)])

def document(flow, props=(), parts=(), resources=(), report=()):
    """A whole file: the magic, then the document (its properties, its flow closed by the
    end-of-text glyph, its parts such as pages and margins), the resources and the grade
    report."""
    return b'Q3s1'+node("DocumentData",children=[node("document",list(props),buf=flow+[term],children=list(parts)),
                                                 node("ResourceManager",children=list(resources)),
                                                 node("GradeReport",children=list(report))])
