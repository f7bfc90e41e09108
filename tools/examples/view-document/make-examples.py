# Writes the example documents of view-document, field by field, independently of the
# program's own writer: python3 make-examples.py (in this folder).
import struct
def cint(v):
    b=b''
    while v>0: b+=bytes([v&0xff]); v>>=8
    return bytes([len(b)])+b
def var(v):
    if v is None: return b'\x00'
    if isinstance(v,bool): return cint(1)+(b'\x02' if v else b'\x03')
    if isinstance(v,int): return cint(5)+b'\x01'+struct.pack('<i',v)
    if isinstance(v,tuple) and v[0]=='i64': return cint(9)+b'\x06'+struct.pack('<q',v[1])
    if isinstance(v,float): return cint(9)+b'\x04'+struct.pack('<d',v)
    if isinstance(v,str):
        s=v.encode()+b'\0'; return cint(len(s)+1)+b'\x05'+s
def node(t, props=(), buf=None, children=()):
    b=t.encode()+b'\0'+struct.pack('<h',len(props))
    for k,v in props: b+=k.encode()+b'\0'+var(v)
    if buf is None: b+=struct.pack('<h',0)
    else: b+=struct.pack('<hi',1,len(buf))+b''.join(buf)
    b+=struct.pack('<h',0)
    b+=struct.pack('<h',len(children))+b''.join(children)
    return b
def glyphs(text, **style):
    props=[(k,v) for k,v in style.items()]
    return [node("glyph",[("character",('i64',ord(c)))]+props) for c in text]
term=node("glyph")
def answer(text, correct=False):
    return node("MultipleChoiceAnswer",[("isCorrect",correct),("isSelected",False)],buf=glyphs(text)+[term])
def question(text, answers, columns):
    return node("MultipleChoice",[("pointsAllowed",1.0),("columnsPerLine",columns),("multipleCorrect",False)],
                buf=glyphs(text)+[term],children=[node("MultipleChoiceAnswers",children=answers)])
def document(flow, props=(), page=None):
    children=[node("page",page)] if page is not None else []
    return b'Q3s1'+node("DocumentData",children=[node("document",list(props),buf=flow+[term],children=children),
                                                 node("ResourceManager"),node("GradeReport")])
# Text rows: "ab  cd" with a longer and a shorter row after it; every third glyph bold in the last row.
text=(glyphs("ab  cd efgh ijkl mnop\n")+glyphs("short\n")+glyphs("a longer row of words here\n")
      +glyphs("x")+glyphs("y",bold=True)+glyphs("z",bold=True))
open('text.vlt','wb').write(document(text))
# A text box between two rows of text and a question under them.
box=(glyphs("before\n")+[node("vl2textBox",buf=glyphs("inside the box")+[term])]+glyphs("after\n")
     +[question("Pick one:",[answer("yes",True),answer("no")],2)])
open('box.vlt','wb').write(document(box))
# A text box long enough to run over two pages (a small page).
lines="".join("line %d of the box\n" % i for i in range(15))
open('long-box.vlt','wb').write(document([node("vl2textBox",buf=glyphs(lines)+[term])],
     page=[("pageWidth",4.0),("pageHeight",3.0),("topMarginHeight",0.25),("bottomMarginHeight",0.25)]))
# A damaged file: a zoom that is not a number, a negative page width and a zero gap.
open('damaged.vlt','wb').write(document(glyphs("damaged\n"),props=[("zoom",float('nan')),("zoomMode",1),("docWidth",-400.0)],
     page=[("pageWidth",-3.0)]))
# A landscape page in centimetres.
open('landscape.vlt','wb').write(document(glyphs("landscape\n"),page=[("pageWidth",27.94),("pageHeight",21.59),("pageWHUnit",1)]))
